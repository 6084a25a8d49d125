// One QApplication per test program, a system root per test process, and
// the layer's answerers reset between tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "tests/support/system_root.h"

class VclTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the application, so it goes after it at exit.
        static velquin::test::ScopedSystemRoot root;
        Application->Initialize();
    }
    void SetUp() override { vcl::test::Reset(); }
    void TearDown() override {
        vcl::test::Reset();
        // The forms a case left to the application go with the case: freed at
        // the program's end they would outlive Qt's own statics.
        Application->DestroyComponents();
        Pump();
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    // Runs the event loop until done() holds; false if it never does.
    static bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};
