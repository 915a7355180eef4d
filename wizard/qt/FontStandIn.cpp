#include "wizard/qt/FontStandIn.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QWidget>

namespace {

struct TStandIn {
    const char* Family;
    double SizeFactor;  // of the Windows face's point size
};

// In order of preference: the metric twin of the Windows faces' successor, then the widest
// acceptable DejaVu faces. The factors keep the longest memo lines inside their boxes.
const TStandIn StandIns[] = {
    {"Liberation Sans", 15.0 / 16.0},
    {"DejaVu Sans Condensed", 15.0 / 16.0},
    {"DejaVu Sans", 13.0 / 16.0},
};

bool IsWindowsDialogFace(const QString& family) {
    return family == QLatin1String("MS Sans Serif") || family == QLatin1String("Microsoft Sans Serif");
}

void UseLocalFace(QWidget& widget) {
    QFont font = widget.font();
    const QString family = font.family();
    if (!IsWindowsDialogFace(family) || QFontDatabase::hasFamily(family)) return;
    for (const TStandIn& standIn : StandIns) {
        if (!QFontDatabase::hasFamily(QLatin1String(standIn.Family))) continue;
        font.setFamilies({QLatin1String(standIn.Family)});
        font.setPointSizeF(font.pointSizeF() * standIn.SizeFactor);
        widget.setFont(font);
        return;
    }
}

}  // namespace

void UseLocalFaces(QWidget& window) {
    UseLocalFace(window);
    for (QWidget* component : window.findChildren<QWidget*>()) {
        if (component->testAttribute(Qt::WA_SetFont)) UseLocalFace(*component);
    }
}
