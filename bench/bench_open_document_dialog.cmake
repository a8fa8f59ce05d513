# The open dialog lives in the files library; its outside reference is Qt's
# QImageReader reading PNG files.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
target_link_libraries(bench_open_document_dialog PRIVATE files Qt6::Widgets Qt6::Gui)
