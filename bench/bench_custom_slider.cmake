# The custom slider lives in the ui library; its outside reference is Qt's
# QSlider in the Fusion style.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_custom_slider PRIVATE ui Qt6::Widgets)
