// text_table_gen TABLE HEADER NAME [--c]
// Turns a table of UTF-8 texts (TABLE, called NAME in messages and in the
// header) into a header of CP932 byte strings, for C++ or, with --c, for a C
// source; a text that CP932 cannot hold fails the build with the table's line.

#include <cstring>
#include <iostream>

#include "tools/texts/text_table.h"

int main(int argc, char** argv) {
    const bool forC = argc == 5 && std::strcmp(argv[4], "--c") == 0;
    if (argc != 4 && !forC) {
        std::cerr << "usage: text_table_gen TABLE HEADER NAME [--c]\n";
        return 2;
    }
    return texts_tool::GenerateHeader(argv[1], argv[2], argv[3], std::cerr, forC);
}
