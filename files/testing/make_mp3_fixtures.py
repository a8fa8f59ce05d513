#!/usr/bin/python3
"""Writes MP3 files with tags by an independent writer (python3-mutagen) and
a list of what each holds, for the tag reader's tests.

    /usr/bin/python3 files/testing/make_mp3_fixtures.py files/testing/mp3_fixtures

Each file is a few silent MPEG-1 layer III frames with its tags. The list
(expected.txt) has one block per file: "file NAME", then "key value" lines
of what the reader must give (version -1 and read 0 when it must refuse),
ended by an empty line. mutagen writes ID3 version 1 only in the 1.1 layout
(byte 125 zero, byte 126 the track) and leaves its comment empty (it looks
for a frame keyed plain "COMM", which its comment frames never are), so the
version 1 files carry no comment.
"""
import os
import sys

from mutagen.id3 import COMM, ID3, TALB, TCON, TIT2, TPE1, TRCK, TYER, delete

# 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame.
SILENT_FRAME = b"\xff\xfb\x90\x00" + b"\x00" * 413


def write_audio(path):
    with open(path, "wb") as f:
        f.write(SILENT_FRAME * 4)


def frames(title=None, artist=None, album=None, year=None, track=None, comment=None, genre=None):
    tags = ID3()
    if title is not None:
        tags.add(TIT2(encoding=0, text=title))
    if artist is not None:
        tags.add(TPE1(encoding=0, text=artist))
    if album is not None:
        tags.add(TALB(encoding=0, text=album))
    if year is not None:
        tags.add(TYER(encoding=0, text=year))
    if track is not None:
        tags.add(TRCK(encoding=0, text=track))
    if comment is not None:
        desc, text = comment
        tags.add(COMM(encoding=0, lang="eng", desc=desc, text=text))
    if genre is not None:
        tags.add(TCON(encoding=0, text=genre))
    return tags


def save(folder, name, tags, v1_only=False, with_v1=False):
    path = os.path.join(folder, name)
    write_audio(path)
    tags.save(path, v2_version=3, v1=2 if (v1_only or with_v1) else 0)
    if v1_only:
        delete(path, delete_v1=False, delete_v2=True)
    return path


def main(folder):
    os.makedirs(folder, exist_ok=True)
    expected = []

    def case(name, tags, values, **how):
        save(folder, name, tags, **how)
        expected.append("file " + name)
        expected.extend("%s %s" % (k, v) for k, v in values)
        expected.append("")

    case("v23_full.mp3",
         frames("Morning Song", "The Test Players", "Fixture Album", "2001", "3/12",
                ("", "Written by mutagen"), "(17)"),
         [("read", 1), ("version", 2), ("title", "Morning Song"), ("artist", "The Test Players"),
          ("album", "Fixture Album"), ("year", 2001), ("track", 3), ("comment", "Written by mutagen"),
          ("genre", 17), ("genrename", "Rock")])
    case("v23_long_artist.mp3",
         frames(artist="A" * 20 + "B" * 20, album="Trailing blanks   ", year="1987",
                comment=("note", "The description does not count"), genre="(80)Folk"),
         [("read", 1), ("version", 2), ("artist", "A" * 20 + "B" * 10), ("album", "Trailing blanks"),
          ("year", 1987), ("track", 0), ("comment", "The description does not count"), ("genre", 80),
          ("genrename", "Folk")])
    case("v23_genre_name.mp3", frames("Named", "Someone", genre="Rock"),
         [("read", 0), ("version", -1)], with_v1=True)
    case("v11_track.mp3",
         frames("Old Tag Title", "Old Tag Artist", "Old Tag Album", "1999", "7", ("", "Short comment"), "Rock"),
         [("read", 1), ("version", 1), ("title", "Old Tag Title"), ("artist", "Old Tag Artist"),
          ("album", "Old Tag Album"), ("year", 1999), ("track", 7), ("comment", ""),
          ("genre", 17), ("genrename", "Rock")], v1_only=True)
    case("v11_no_track.mp3",
         frames("No Track", "Nobody", "Nothing", "2010"),
         [("read", 1), ("version", 1), ("title", "No Track"), ("artist", "Nobody"), ("album", "Nothing"),
          ("year", 2010), ("track", 0), ("comment", ""), ("genre", -1), ("genrename", "")],
         v1_only=True)
    with open(os.path.join(folder, "expected.txt"), "w", newline="\n") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "mp3_fixtures"))
