#pragma once
// A fresh main window per test, with the scripted Ui installed.
#include "app/MainForm.h"
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

#include <QString>

#include <Magick++.h>

#include <memory>

class TImageForm;

namespace testing_support {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs posted events and deferred deletions.
    static void ProcessEvents();
    // A new image window showing `picture` as if it had been opened: nothing
    // selected, not modified.
    TImageForm* ShowPicture(const Magick::Image& picture, const QString& title);
    // Runs Open with `path` typed into its dialog; the window it left active, or null.
    TImageForm* OpenThroughDialog(const QString& path);

    std::unique_ptr<ScriptedUi> ui;
    TMainForm* main_form = nullptr;
};

} // namespace testing_support
