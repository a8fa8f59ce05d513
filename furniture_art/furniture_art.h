#pragma once
// The window furniture's pictures (bars, buttons, panes, start panel, product
// picture, the about box's hand cursor), drawn with QPainter from the shapes
// in draw_furniture_art.cpp. make_furniture_art renders them at build time
// into PNG files that the Qt resource system compiles into the program as
// ":/furniture/ID.png".
#include <QImage>
#include <QSize>

struct FurnitureBitmap {
    int id;
    int width;
    int height;
};

// Every picture with its fixed size. Button strips hold four frames side by
// side (two for the miniature's small buttons).
inline constexpr FurnitureBitmap kFurnitureBitmaps[] = {
    {239, 1, 15},                                                      // menu item face
    {1605, 6, 40}, {1606, 1, 40}, {1607, 6, 40}, {1617, 2, 40},        // tool bar pane pieces
    {1608, 176, 33}, {1609, 176, 33}, {1610, 176, 33}, {1611, 176, 33}, {1612, 176, 33},
    {1613, 176, 33}, {1614, 212, 33}, {1615, 300, 33}, {1616, 300, 33},
    {1630, 180, 33}, {1631, 180, 33}, {1632, 244, 33}, {1633, 240, 33}, {1634, 176, 33},
    {1635, 176, 33}, {1636, 176, 33}, {1637, 176, 33}, {1638, 216, 33}, {1639, 216, 33},
    {1640, 188, 11}, {1641, 208, 11},                                  // captions
    {248, 192, 33}, {1642, 192, 33}, {1643, 192, 33}, {1645, 192, 33}, {1646, 192, 33},
    {1644, 188, 11},                                                   // print preview bar
    {1626, 180, 19}, {1627, 180, 19}, {1628, 180, 19}, {1629, 180, 19}, // layer buttons
    {241, 16, 16}, {242, 1, 20},                                       // size grip, status face
    {245, 500, 210},                                                   // start panel
    {1647, 840, 42}, {1648, 840, 42}, {1649, 840, 42}, {1650, 840, 42}, {1651, 840, 42}, {1652, 840, 42},
    {3040, 500, 290},                                                  // product picture
    {238, 32, 32},                                                     // hand cursor
    {1053, 66, 19}, {1054, 66, 19}, {1055, 66, 19}, {1056, 66, 19}, {1057, 66, 19}, {1058, 66, 19},
    {1059, 66, 19}, {1060, 66, 19},                                    // miniature buttons
    {1004, 63, 19}, {1005, 63, 19}, {1006, 63, 19}, {1007, 63, 19}, {1008, 63, 19}, {1009, 63, 19},
    {1010, 63, 19}, {1011, 63, 19},                                    // raster tool buttons
    {1061, 63, 19}, {1062, 63, 19}, {1063, 63, 19}, {1064, 63, 19}, {1065, 63, 19}, {1066, 63, 19},
    {1067, 63, 19}, {1068, 63, 19}, {1039, 63, 19}, {1069, 63, 19}, {1070, 63, 19},  // vector tools
    {1071, 180, 19}, {1036, 66, 19}, {1037, 66, 19}, {1038, 176, 19},  // re-edit, text switches, fill
    {177, 8, 8}, {178, 32, 32}, {348, 12, 12}, {210, 24, 12},          // slider, spin, font list, toggle
    {1455, 20, 18}, {1342, 20, 18}, {1228, 20, 18}, {1229, 20, 18}, {1430, 20, 18}, {1431, 20, 18},
    {1432, 20, 18}, {1230, 20, 18}, {1231, 20, 18}, {1232, 20, 18}, {1233, 20, 18},
    {1226, 20, 18}, {1535, 20, 18}, {1220, 20, 18},                    // file-selection buttons
    {1121, 50, 65}, {185, 50, 39}, {1125, 48, 16}, {1126, 48, 16},     // option pane: conditions, arrows
    // The layer-mode bar: buttons, then the pieces of its ground.
    {1590, 268, 36}, {1591, 268, 36}, {1592, 268, 36}, {1593, 268, 36},
    {1594, 264, 34}, {1595, 264, 34}, {1596, 264, 34},
    {1597, 42, 41}, {1598, 21, 41}, {1599, 10, 41}, {1600, 10, 41}, {1601, 1, 41}, {1602, 1, 41},
    {1618, 10, 7}, {1619, 5, 9},
    // The arrangement pane: snap, grid icon, rotation, grid list.
    {1128, 44, 19}, {1129, 66, 22}, {1130, 44, 19}, {1152, 50, 70},
    {1084, 96, 36}, {1085, 96, 36}, {1051, 36, 12},                    // palette pane buttons
    {1074, 135, 17}, {1075, 135, 17}, {1076, 135, 17}, {1077, 135, 17}, // text decoration buttons
};

// The picture of one id at its fixed size; a null image for an unknown id.
QImage DrawFurnitureBitmap(int id);
QSize FurnitureBitmapSize(int id);
// The custom controls' pictures (draw_control_art.cpp); null for other ids.
QImage DrawControlBitmap(int id);
// The layer-mode bar's and the arrangement pane's pictures, and the palette
// pane's text decoration buttons (draw_mode_art.cpp).
QImage DrawModeBarBitmap(int id);
