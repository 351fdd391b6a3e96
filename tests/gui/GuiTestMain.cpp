#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "OwnEnvironment.h"

// One QApplication for the whole process, on the offscreen platform unless QT_QPA_PLATFORM
// names another. Each test runs in folders of its own (OwnEnvironment.h), and Qt's per-user
// settings store, whose path Qt reads only once, is pointed at the test's settings folder.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no display
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    keytrig::test::UseOwnEnvironments([](const keytrig::test::OwnFolders& folders) {
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(folders.config.string()));
        }
    });
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
