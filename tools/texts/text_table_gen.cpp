// text_table_gen TABLE HEADER NAME
// Turns a table of UTF-8 texts (TABLE, called NAME in messages and in the
// header) into a header of CP932 byte strings; a text that CP932 cannot hold
// fails the build with the table's line.

#include <iostream>

#include "tools/texts/text_table.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: text_table_gen TABLE HEADER NAME\n";
        return 2;
    }
    return texts_tool::GenerateHeader(argv[1], argv[2], argv[3], std::cerr);
}
