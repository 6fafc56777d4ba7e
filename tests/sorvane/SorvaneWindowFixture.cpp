/*
 * Opens the main window on a test's world, and closes it before the store it was built on.
 */
#include "SorvaneWindowFixture.h"

#include <QTest>

void SorvaneWindowFixture::tearDownWorld() {
    main_.reset();
    world_->store.reset();
    const QString unused = world_->dialogs.unusedAnswers();
    QVERIFY2(unused.isEmpty(), qPrintable(unused));
}

void SorvaneWindowFixture::openMainWindow() {
    main_ = std::make_unique<sorvane::Form1>(*world_->store, world_->dialogs, world_->programFolder);
    main_->show();
}
