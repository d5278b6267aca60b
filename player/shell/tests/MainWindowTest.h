#pragma once
// A fixture that starts the main window for a user of its own, as the program does, with media
// played into fakesinks; start() may be called again after deleting frmMain, as a restart.
#include "MainForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFakeSinks(); }

    void SetUp() override {
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
        start();
    }

    void TearDown() override {
        delete frmMain;
        m_user.reset();
    }

    void start() {
        frmMain = new TfrmMain;
        w = frmMain;
        ASSERT_TRUE(w->FormCreate({}));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }

    TfrmMain* w = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
};
