/*
 * Builds fonts under one fixed face name, and registers the substitutes Qt may use when no font of
 * that name is installed.
 */
#include "Fonts.h"

#include <QStringList>

namespace platform {

namespace {
const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");
}

QFont gothicFont(double points, bool bold) {
    QFont font(kGothic);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void registerFontSubstitutions() {
    QStringList faces;
    faces << QStringLiteral("IPAPGothic") << QStringLiteral("IPA Pゴシック");
    QFont::insertSubstitutions(kGothic, faces);
}

} // namespace platform
