#pragma once
// The application's theme: the Material colour scheme generated from the brand's seed colour for
// one brightness, and the component settings shared by every screen.

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

namespace zadi::app {

enum class Brightness { Light, Dark };

struct ThemeData {
    Brightness brightness = Brightness::Light;
    // Colour roles in their canonical order ("primary", "onPrimary", ...,
    // "surfaceContainerHighest").
    std::vector<std::pair<QString, QColor>> scheme;

    QColor role(const QString& name) const;

    // Title bar: transparent, flat, centred title.
    double titleSize = 18;
    int titleWeight = 700;
    // Filled buttons stretch to the available width.
    double filledButtonHeight = 52;
    double filledButtonRadius = 16;
    double filledButtonLabelSize = 16;
    int filledButtonLabelWeight = 600;
    // Text fields: filled with the highest surface container at half opacity, no visible outline.
    double fieldRadius = 14;
    double fieldPadding = 16;
    double fieldFillOpacity = 0.5;
    // Cards: highest surface container at 40 % opacity, no elevation.
    double cardRadius = 20;
    double cardOpacity = 0.4;
    // Short messages at the bottom of the window stay this long.
    int snackbarMs = 4000;
};

class AppTheme {
public:
    static ThemeData light() { return _base(Brightness::Light); }
    static ThemeData dark() { return _base(Brightness::Dark); }

private:
    static ThemeData _base(Brightness brightness);
};

} // namespace zadi::app
