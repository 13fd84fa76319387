#pragma once

// The picture buttons of the skin, each in three states. Every button is an
// opaque picture: where it sits on a painted bar it paints that bar's band
// below itself, so the normal state blends into the bar.

#include <QImage>
#include <QString>

namespace mirelo {

namespace skingen {

enum class ButtonState { Normal, Hover, Pressed };

enum class ToolbarIcon { Dress, Shirt, Crown, Gamepad, Help, Star, Home, Exit };

// 65 x 60, icon above caption, placed at y 2 of the 66-pixel toolbar.
QImage toolbarButton(ToolbarIcon icon, const QString &caption, ButtonState state);

// Sort bar buttons (width x 19 at y 3 of the sort bar): caption and arrows.
QImage sortButton(int width, const QString &caption, ButtonState state);

// 199 x 36 favourites button with a star.
QImage favouritesButton(ButtonState state);
// 106 x 27 search button with a magnifier.
QImage searchButton(ButtonState state);
// 73 x 23 back-to-results button at y 0 of the sort bar.
QImage backButton(ButtonState state);

// Row buttons of the item list: 61 x 23, a 1-pixel border around a 59 x 21
// face that matches the row's hit zone exactly.
enum class RowButton { Open, AddFavourite, RemoveFavourite };
QImage rowButton(RowButton kind, ButtonState state);

} // namespace skingen

} // namespace mirelo
