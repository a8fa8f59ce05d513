#pragma once
// Another program's CLIPBOARD content under X, asked on a connection of the
// clipboard's own, never through the toolkit's: the toolkit waits five
// seconds for every question to an owner that does not answer, and asks
// again at the next. Here one question runs at a time, nothing ever blocks
// unless asked to wait, and an owner that stays silent for the bound given
// is given up on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class XSelection {
public:
    using Clock = std::chrono::steady_clock;

    enum class Answer {
        None,      // no question
        Waiting,   // asked, no answer yet
        Given,     // the bytes are here
        Refused,   // the owner has no such type
        TooLarge,  // more bytes than the question allowed
        Silent,    // the owner said nothing for the bound
        Lost,      // the connection to the server failed
        Stopped,   // the waiter ended the wait
    };

    // A connection to the X server DISPLAY names; null without one.
    static std::unique_ptr<XSelection> Connect();
    ~XSelection();
    XSelection(const XSelection&) = delete;
    XSelection& operator=(const XSelection&) = delete;

    // Asks the server (never the owner) who owns the clipboard: a number
    // that changes with every change of owner, or of content by the same
    // owner where the server tells of those. False without an owner.
    bool Sync(std::uint64_t& generation);

    // Asks the owner for a type ("TARGETS" for the list of types). The owner
    // must answer, or send more of a long answer, within `silence` each time.
    void Ask(const std::string& type, std::size_t maxBytes, std::chrono::milliseconds silence);
    // The question's state, reading what the server sent; no waiting.
    Answer Poll();
    // Waits until the question is answered, refused or given up on, or
    // until stop (asked every 50 ms at most) answers true. An owner that
    // sends a long answer piece by piece, slowly, is bounded only by stop.
    Answer Wait(const std::function<bool()>& stop = {});
    // The bytes of a Given answer (taken once), and its item size in bits.
    std::vector<std::uint8_t> TakeBytes();
    int ItemBits() const;
    // Ends the question, answered or not.
    void Drop();

    // The names of the atoms of a TARGETS answer (its first `limit`).
    std::vector<std::string> AtomNames(const std::vector<std::uint8_t>& atoms, std::size_t limit);

private:
    struct State;
    explicit XSelection(std::unique_ptr<State> state);
    void Pump();
    std::unique_ptr<State> s_;
};

}  // namespace platform
