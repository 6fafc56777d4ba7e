#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace platform {

/// Puts `control` on `parent` under the name `name` at `geometry`, and gives it back.
template <typename Control> Control* place(QWidget* parent, const char* name, QRect geometry, Control* control) {
    control->setParent(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

} // namespace platform
