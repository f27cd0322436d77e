/*
 * Exercises the main window TFrmMainZelvan and the tray drawing of TTrayStatus and TTrayIcon
 * through their public members. Each MainWindow test builds a window on the fixture's own
 * configuration path, sometimes writing that file first. It then drives the window through its
 * buttons, actions, tray signals and layout methods and checks geometry, texts, timers and focus.
 * Tests that end the program queue their trigger with a zero-time single shot and then run
 * QApplication::exec under a ten-second guard that exits with 1, so a result of 0 shows the window
 * itself ended the loop. The tray tests render icons to images and read their pixels through
 * IsWhite, IsDark and PlusIn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "CounterBox.h"
#include "ListView.h"
#include "MessageBoxes.h"
#include "Startup.h"
#include "TempDir.h"
#include "TrayIcon.h"
#include "TrayStatus.h"
#include "WindowTest.h"
#include "uMainZelvan.h"
#include "uSettingsForm.h"

namespace {

// Each test has its own configuration file in a temporary folder, and a tray it decides on.
class MainWindow : public TWindowTest {
protected:
    // Truncates and rewrites the whole file. The ofstream is a temporary, so it is flushed and
    // closed before the statement ends, and a window built on the next line reads the full text.
    void WriteIni(const std::string& AText) { std::ofstream(Ini()) << AText; }
    // Lets a test prove it left nothing on disk, since the file does not exist until something
    // writes it.
    bool IniExists() const { return std::filesystem::exists(Ini()); }
};

// Geometry is relative to the parent, so every expected rectangle below is in the coordinates of
// the panel or window that holds the widget.
QRect Place(const QWidget* AWidget) {
    return AWidget->geometry();
}

}  // namespace

TEST_F(MainWindow, CreationSetsCaptionsAndHidesWhatIsNeverShown) {
    TFrmMainZelvan w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestaro - أمانة المدير | طلبات الشهادات المدرسية"));
    EXPECT_EQ(w.size(), QSize(1000, 650));
    // Equal limits, together with the missing maximise hint, leave the user no way to resize the
    // window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.isRightToLeft());
    EXPECT_EQ(w.BtnRefresh->text(), QStringLiteral("تحديث 🔄"));
    EXPECT_EQ(w.BtnSettings->text(), QStringLiteral("إعدادات الاتصال ⚙"));
    EXPECT_EQ(w.BtnComplete->text(), QStringLiteral("✔ تحديد كمنجز (تم الاستخراج)"));
    EXPECT_EQ(w.BtnRevert->text(), QStringLiteral("⏳ إرجاع للانتظار"));
    EXPECT_EQ(w.BtnCopyName->text(), QStringLiteral("📋 نسخ اسم التلميذ"));
    EXPECT_EQ(w.BtnDelete->text(), QStringLiteral("🗑 حذف الطلب"));
    EXPECT_EQ(w.BtnSound->text(), QStringLiteral("الصوت: مفعّل 🔔"));
    EXPECT_EQ(w.LblStatusText->toolTip(), QStringLiteral("جاري الاتصال..."));
    EXPECT_EQ(w.LblCountPending->text(), QStringLiteral("في الانتظار: 0"));
    EXPECT_EQ(w.LblCountCompleted->text(), QStringLiteral("منجزة: 0"));
    EXPECT_EQ(w.LblCountTotal->text(), QStringLiteral("الإجمالي: 0"));
    EXPECT_EQ(w.CurrentFilter(), "pending");
    EXPECT_EQ(w.LastSeenMaxID(), 0);
    EXPECT_TRUE(w.EdtSearch->placeholderText().endsWith(QStringLiteral("بحث سريع عن تلميذ...")));

    // Shown first because isHidden reports only an explicit hide, and a button hidden that way
    // stays hidden when its window is shown.
    w.show();
    EXPECT_TRUE(w.BtnDelete->isHidden());
    // QAction::isVisible reports the action's own flag, so this holds whether or not the tray menu
    // is open.
    EXPECT_FALSE(w.MniCheckNow->isVisible());
    EXPECT_TRUE(w.MniShow->font().bold());
    EXPECT_EQ(w.PopupTray->defaultAction(), w.MniShow);
    // Four entries with a separator at index 2: two items above it and one below.
    ASSERT_EQ(w.PopupTray->actions().size(), 4);
    EXPECT_TRUE(w.PopupTray->actions()[2]->isSeparator());
    EXPECT_EQ(w.MniExit->text(), QStringLiteral("خروج"));
    EXPECT_TRUE(w.TimerPoll->isActive());
    // 10000 ms: with no configuration file, the poll runs every ten seconds.
    EXPECT_EQ(w.TimerPoll->interval(), 10000);
    EXPECT_FALSE(IniExists()) << "start-up creates nothing on disk";
}

TEST_F(MainWindow, AreasAndControlsStandWhereTheyBelong) {
    TFrmMainZelvan w;
    // The five bands stack without gaps and fill the 650-pixel height: 0+65=65, 65+65=130,
    // 130+42=172, 172+418=590, 590+60=650.
    EXPECT_EQ(Place(w.PnlTop), QRect(0, 0, 1000, 65));
    EXPECT_EQ(Place(w.PnlStats), QRect(0, 65, 1000, 65));
    EXPECT_EQ(Place(w.PnlFilter), QRect(0, 130, 1000, 42));
    EXPECT_EQ(Place(w.LvRequests), QRect(0, 172, 1000, 418));
    EXPECT_EQ(Place(w.PnlBottom), QRect(0, 590, 1000, 60));
    EXPECT_EQ(Place(w.LblAppTitle), QRect(700, 18, 280, 25));
    EXPECT_EQ(Place(w.BtnSound), QRect(250, 16, 130, 34));
    EXPECT_EQ(Place(w.BtnRefresh), QRect(140, 16, 100, 34));
    EXPECT_EQ(Place(w.BtnSettings), QRect(15, 16, 115, 34));
    EXPECT_EQ(Place(w.EdtSearch), QRect(665, 8, 320, 25));
    EXPECT_EQ(Place(w.BtnDelete), QRect(15, 10, 100, 40));
    EXPECT_EQ(w.LblAppTitle->font().pixelSize(), 19);
    EXPECT_TRUE(w.LblAppTitle->font().bold());
    EXPECT_EQ(w.LblCountPending->font().pixelSize(), 17);
    EXPECT_EQ(w.BtnComplete->font().pixelSize(), 14);

    const QStringList headers = {"#",           "اسم ولقب التلميذ", "القسم",  "تاريخ الميلاد",
                                 "تاريخ الطلب", "صاحب الطلب",       "الحالة", "تاريخ الإنجاز",
                                 "ملاحظات"};
    // These widths sum to 980, twenty pixels short of the 1000-pixel width, which the check after
    // the loop relies on.
    const int widths[] = {55, 190, 90, 100, 135, 100, 90, 125, 95};
    const auto* model = w.LvRequests->model();
    ASSERT_EQ(model->columnCount(), 9);
    int total = 0;
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
        EXPECT_EQ(w.LvRequests->columnWidth(c), widths[c]) << c;
        total += w.LvRequests->columnWidth(c);
    }
    EXPECT_EQ(total, 980) << "no column stretches to fill the rest";
    EXPECT_EQ(w.LvRequests->layoutDirection(), Qt::RightToLeft);
    // The attribute is set only when setLayoutDirection is called on the widget itself, so a
    // right-to-left direction merely inherited from the window would fail here.
    EXPECT_TRUE(w.LvRequests->testAttribute(Qt::WA_SetLayoutDirection))
        << "its own, not the parent's";
    EXPECT_EQ(w.LvRequests->horizontalHeader()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.LvRequests->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.LvRequests->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Small screens at large scale factors, as school laptops have them: the window with its frame
// fits the work area with its title bar on screen; the list gives way first, and where even that
// is not enough the content scrolls, showing the title, indicator and search box first.
TEST_F(MainWindow, AScreenSmallerThanTheWindowKeepsEveryControlInReach) {
    // Frame thickness added around the client area: left, top with its title bar, right and
    // bottom. whole adds it back so the checks cover what the user sees.
    const QMargins frame(8, 31, 8, 8);
    const struct {
        const char* Screen;
        QRect Area;  // the work area in the toolkit's units
        bool Scrolls;
    } screens[] = {{"1366x768 at 125 %", QRect(0, 0, 1093, 584), false},
                   {"1280x900 at 200 %", QRect(0, 0, 640, 430), true},
                   {"one beside it", QRect(1093, 0, 900, 300), true}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.Screen);
        TFrmMainZelvan w;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        FitInArea(&w, screen.Area, frame);
        const QRect whole = w.geometry().marginsAdded(frame);
        EXPECT_TRUE(screen.Area.contains(whole)) << "the frame, title bar included, is on screen";
        // The title bar sits against the work area's top edge, not below it.
        EXPECT_EQ(whole.top(), screen.Area.top());
        // bottom() is the last row inside the rectangle, that is height minus one. This pins the
        // bottom panel to the lower edge of its parent, whether that parent is the window or the
        // scrolled content.
        EXPECT_EQ(w.PnlBottom->geometry().bottom(), w.PnlBottom->parentWidget()->height() - 1);
        EXPECT_FALSE(w.LblAppTitle->visibleRegion().isEmpty());
        EXPECT_FALSE(w.EdtSearch->visibleRegion().isEmpty());
        auto* scroll = w.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // A scroll bar's maximum is above zero only when the content is larger than the viewport
        // in that direction; summing both tells whether anything scrolls at all.
        EXPECT_EQ(
            scroll->horizontalScrollBar()->maximum() + scroll->verticalScrollBar()->maximum() > 0,
            screen.Scrolls);
        // One control from the top panel and one from the bottom panel: when the content scrolls,
        // they need not both be in view, so giving each the focus must bring it into sight.
        for (QPushButton* control : {w.BtnSettings, w.BtnComplete}) {
            control->setFocus(Qt::TabFocusReason);
            EXPECT_FALSE(control->visibleRegion().isEmpty()) << "the focus brings it in sight";
        }
        if (!screen.Scrolls) {
            // 172 pixels of bands above the list and 60 of the bottom panel below it; the list
            // absorbs all the height that is lost.
            EXPECT_EQ(w.LvRequests->height(), w.height() - 172 - 60) << "the list gives way";
        } else {
            // Whole rows that fit under the header: for example, a 150-pixel list with a 30-pixel
            // header and 30-pixel rows gives (150-30)/30 = 4.
            const int rows = (w.LvRequests->height() - w.LvRequests->horizontalHeader()->height()) /
                             w.LvRequests->verticalHeader()->defaultSectionSize();
            EXPECT_GE(rows, 3) << "where it scrolls, the list still shows a few rows";
            EXPECT_LE(rows, 5) << "and no more than the screen needs";
        }
    }
}

TEST_F(MainWindow, CounterBoxesSplitTheBarInThirds) {
    TFrmMainZelvan w;
    // At 1000 pixels, two 3-pixel gaps leave W=994 and a third T=331. The pending box takes
    // 994-2*331=332 and ends at 1000.
    EXPECT_EQ(Place(w.PnlBoxTotal), QRect(0, 8, 331, 48));
    EXPECT_EQ(Place(w.PnlBoxCompleted), QRect(334, 8, 331, 48));
    EXPECT_EQ(Place(w.PnlBoxPending), QRect(668, 8, 332, 48));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(Place(w.LblCountPending), w.PnlBoxPending->contentsRect())
        << "the label fills its box inside the border";

    // 36 minus 6 gives W=30 and T=10, so the boxes start at 0, 13 and 26, and the last ends at 36.
    w.PnlStats->resize(36, 65);  // W = 30, the smallest that is laid out
    w.LayoutStatBoxes();
    EXPECT_EQ(Place(w.PnlBoxTotal), QRect(0, 8, 10, 48));
    EXPECT_EQ(Place(w.PnlBoxCompleted), QRect(13, 8, 10, 48));
    EXPECT_EQ(Place(w.PnlBoxPending), QRect(26, 8, 10, 48));

    // W=29 falls below the 30-pixel minimum, so LayoutStatBoxes leaves every box alone. The next
    // line sets a geometry that a layout would otherwise overwrite.
    w.PnlStats->resize(35, 65);
    w.PnlBoxPending->setGeometry(500, 8, 77, 48);
    w.LayoutStatBoxes();
    EXPECT_EQ(Place(w.PnlBoxPending), QRect(500, 8, 77, 48)) << "too narrow: nothing moves";

    w.PnlStats->resize(701, 65);  // W = 695, T = 231: the pending box takes the remainder
    w.LayoutStatBoxes();
    // Completed starts at 231+3=234. Pending starts at 234+231+3=468 and is 695-462=233 wide,
    // ending at 701.
    EXPECT_EQ(Place(w.PnlBoxCompleted), QRect(234, 8, 231, 48));
    EXPECT_EQ(Place(w.PnlBoxPending), QRect(468, 8, 233, 48));
}

TEST_F(MainWindow, ActionButtonsStayCentredWithAFloorOfTen) {
    TFrmMainZelvan w;
    // The three buttons span 150+12+135+12+200=509 pixels. Centred in 1000 they start at
    // (1000-509)/2=245, then 245+162=407 and 407+147=554.
    EXPECT_EQ(w.BtnCopyName->x(), 245);
    EXPECT_EQ(w.BtnRevert->x(), 407);
    EXPECT_EQ(w.BtnComplete->x(), 554);
    const struct {
        int Width;
        int CopyName;
    } cases[] = {{800, 145}, {530, 10}, {529, 10}, {520, 10}, {300, 10}, {0, 10}};
    // At 800 the start is (800-509)/2=145. At 530 and 529 the integer half is 10, equal to the
    // floor. At 520 the half is 5 and the floor lifts it to 10, as it does for 300 and 0, where
    // the group runs past the panel's right edge.
    for (const auto& c : cases) {
        w.PnlBottom->resize(c.Width, 60);
        w.LayoutBottomButtons();
        EXPECT_EQ(w.BtnCopyName->x(), c.CopyName) << c.Width;
        EXPECT_EQ(w.BtnRevert->x(), c.CopyName + 150 + 12) << c.Width;
        EXPECT_EQ(w.BtnComplete->x(), c.CopyName + 150 + 12 + 135 + 12) << c.Width;
        EXPECT_EQ(w.BtnComplete->width(), 200) << "buttons never shrink";
    }
    EXPECT_EQ(w.BtnDelete->x(), 15) << "the hidden button is not placed";
}

TEST_F(MainWindow, ConfigurationSetsIntervalAndSoundButton) {
    const struct {
        const char* Interval;
        int Seconds;
    } cases[] = {{"0", 5},        {"1", 5},
                 {"4", 5},        {"-3", 5},
                 {"5", 5},        {"10", 10},
                 {"$1E", 30},     {"4294968", std::numeric_limits<int>::max() / 1000},
                 {"nonsense", 10}};
    // Any value below 5 seconds, zero and negatives included, is raised to 5. "$1E" is read as
    // hexadecimal 30. 4294968 seconds would be 4294968000 ms, past the int range, so the interval
    // is capped where its milliseconds still fit. Text that is no number falls back to the
    // ten-second default.
    for (const auto& c : cases) {
        // SoundEnabled=0 in every case, so each window starts muted and shows the muted caption in
        // red.
        WriteIni(std::string("[Options]\nPollInterval=") + c.Interval + "\nSoundEnabled=0\n");
        TFrmMainZelvan w;
        // interval() is in milliseconds; dividing by 1000 compares whole seconds, which also
        // absorbs the sub-second part of the capped value.
        EXPECT_EQ(w.TimerPoll->interval() / 1000, c.Seconds) << c.Interval;
        EXPECT_FALSE(w.SoundEnabled());
        EXPECT_EQ(w.BtnSound->text(), QStringLiteral("الصوت: مكتوم 🔕"));
        EXPECT_TRUE(w.BtnSound->styleSheet().contains("#ff0000"));
    }
}

TEST_F(MainWindow, ClosingHidesToTheTrayWithTheBalloonEveryTime) {
    TFrmMainZelvan w;
    // QSignalSpy records each emission's arguments: [i][0] is the balloon's title and [i][1] its
    // text.
    QSignalSpy balloons(w.TrayIcon, &TTrayIcon::BalloonShown);
    // Three rounds show the balloon is not limited to the first close.
    for (int i = 0; i < 3; ++i) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.close();
        EXPECT_FALSE(w.isVisible());
    }
    ASSERT_EQ(balloons.count(), 3);
    EXPECT_EQ(balloons[0][0].toString(), QStringLiteral("Kestaro - أمانة المدير"));
    EXPECT_EQ(balloons[0][1].toString(),
              QStringLiteral("التطبيق يعمل في الخلفية لمراقبة طلبات الشهادات المدرسية."));
    EXPECT_TRUE(w.TimerPoll->isActive()) << "it keeps watching while hidden";
}

TEST_F(MainWindow, MinimisingHidesWithoutABalloonAndTheTrayBringsItBack) {
    TFrmMainZelvan w;
    QSignalSpy balloons(w.TrayIcon, &TTrayIcon::BalloonShown);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Minimising hides the window through a later state-change event, hence the wait.
    w.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(balloons.count(), 0);
    // The minimised state is cleared as the window hides, so bringing it back shows it at normal
    // size.
    EXPECT_FALSE(w.isMinimized());

    w.MniShow->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    w.close();
    // After close the window is hidden again, and the double-click signal alone must show it.
    emit w.TrayIcon->DoubleClicked();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, WithoutATrayTheCloseBoxEndsTheProgram) {
    // Set before the window is built, so the window sees no tray from the start.
    TTrayIcon::SetAvailableForTesting(false);
    TFrmMainZelvan w;
    QSignalSpy balloons(w.TrayIcon, &TTrayIcon::BalloonShown);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Queued so that close runs inside the loop started below; only a close that ends the
    // application makes exec return 0.
    QTimer::singleShot(0, &w, &QWidget::close);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // a guard, not a wait
    EXPECT_EQ(QApplication::exec(), 0) << "the application was told to end";
    EXPECT_EQ(balloons.count(), 0);
}

TEST_F(MainWindow, ASingleClickOnTheTrayIconDoesNotShowTheWindow) {
    TFrmMainZelvan w;
    // The inner QSystemTrayIcon is a child object of TTrayIcon. Emitting its activated signal
    // reaches the window's handler without a real click.
    auto* icon = w.TrayIcon->findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    // Trigger is a single click and MiddleClick a middle-button click; neither shows the window,
    // while DoubleClick does.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(w.isVisible());
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, ExitFromTheTrayEndsTheLoopWithoutAsking) {
    TFrmMainZelvan w;
    QSignalSpy balloons(w.TrayIcon, &TTrayIcon::BalloonShown);
    w.show();
    // The exit action fires inside the loop. The window still being visible afterwards shows it
    // ended the application without a close.
    QTimer::singleShot(0, w.MniExit, &QAction::trigger);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // a guard, not a wait
    EXPECT_EQ(QApplication::exec(), 0) << "the application was told to end";
    EXPECT_TRUE(w.isVisible()) << "no close request was made";
    EXPECT_FALSE(w.TimerPoll->isActive());
    EXPECT_EQ(balloons.count(), 0);
    // FBoxes records message boxes; empty means no question was asked on the way out.
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// The settings dialog is open, and the tray menu is opened from the tray icon (a window of its
// own, as the toolkit's tray icon is on X11) and its exit item clicked: the dialog closes with
// nothing saved, and the program ends.
TEST_F(MainWindow, TheTrayMenuWorksWhileTheSettingsDialogIsOpen) {
    TFrmMainZelvan w;
    w.show();
    QPushButton trayIcon("tray");
    // A click on this separate top-level window opens the tray menu at (100,100), as the tray
    // icon's click does. This checks that the modal dialog does not block a window of its own.
    QObject::connect(&trayIcon, &QPushButton::clicked, [&] { w.PopupTray->popup({100, 100}); });
    trayIcon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trayIcon));
    QWidget* dialog = nullptr;
    // Runs once an event loop turns, which happens inside the settings dialog's modal loop, so
    // activeModalWidget is the dialog.
    QTimer::singleShot(0, [&] {
        dialog = QApplication::activeModalWidget();
        QTest::mouseClick(trayIcon.windowHandle(), Qt::LeftButton);
        ASSERT_TRUE(w.PopupTray->isVisible()) << "the tray icon answers while the dialog is open";
        // actionGeometry gives the exit item's rectangle in the menu's coordinates, and clicking
        // its centre triggers it.
        QTest::mouseClick(w.PopupTray->windowHandle(), Qt::LeftButton, {},
                          w.PopupTray->actionGeometry(w.MniExit).center());
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // a guard, not a wait
    // BtnSettingsClick blocks in the dialog's loop, and the queued clicks above run inside it.
    w.BtnSettingsClick();  // comes back when the dialog is gone
    EXPECT_NE(dialog, nullptr);
    EXPECT_FALSE(w.TimerPoll->isActive()) << "the exit item was reached";
    // The dialog was ended by exit rather than accepted, so no configuration file was written.
    EXPECT_FALSE(IniExists());
}

TEST_F(MainWindow, TheCounterBoxesAreReachedAndChosenFromTheKeyboard) {
    TFrmMainZelvan w;
    w.show();
    QApplication::setActiveWindow(&w);
    // Tab order runs from the settings button through the three boxes, pending first, and on to
    // the search field.
    w.BtnSettings->setFocus();
    const struct {
        TCounterBox* Box;
        const char* Filter;
    } boxes[] = {
        {w.PnlBoxPending, "pending"}, {w.PnlBoxCompleted, "completed"}, {w.PnlBoxTotal, "all"}};
    for (const auto& box : boxes) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box.Box);
        // Space on a focused box chooses its filter, as a click would.
        QTest::keyClick(box.Box, Qt::Key_Space);
        EXPECT_EQ(w.CurrentFilter(), box.Filter);
        // A screen reader sees each box as a radio button, named by its label's text and checked
        // while chosen.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box.Box);
        EXPECT_EQ(reader->role(), QAccessible::RadioButton);
        EXPECT_EQ(reader->text(QAccessible::Name), box.Box->Label()->text());
        EXPECT_TRUE(reader->state().checked);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.EdtSearch);
}

// Every control that takes the focus tells a screen reader its name.
TEST_F(MainWindow, EveryFocusableControlHasAName) {
    TFrmMainZelvan w;
    // The dialog is only built, never shown. isVisibleTo tests visibility relative to its window,
    // so its controls count even though nothing is on screen.
    TFrmSettings dialog;
    for (QWidget* window : {static_cast<QWidget*>(&w), static_cast<QWidget*>(&dialog)}) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Controls that take no focus, that stay hidden within their window, or that pass
            // their focus to a proxy are skipped.
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(window) ||
                control->focusProxy())
                continue;
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(reader, nullptr);
            EXPECT_FALSE(reader->text(QAccessible::Name).trimmed().isEmpty())
                << control->metaObject()->className() << " in "
                << window->objectName().toStdString();
        }
    }
}

// However the window is brought up, keys meant for something else (the tray menu) reach the
// list, never an action button that the focus was on when the window was hidden.
TEST_F(MainWindow, BroughtUpAnyWayTheWindowHasTheListFocusedOnTheChosenRequest) {
    TFrmMainZelvan w;
    // The two ways to bring the hidden window back: the menu's show item and a double click on the
    // tray icon.
    const std::function<void()> ways[] = {
        [&] { w.MniShow->trigger(); },
        [&] { emit w.TrayIcon->DoubleClicked(); },
    };
    for (const auto& bringUp : ways) {
        w.show();
        // Focus is put on an action button before hiding, which sets up the case where a stray key
        // would press it.
        w.BtnComplete->setFocus();
        ASSERT_EQ(w.focusWidget(), w.BtnComplete);
        w.close();
        bringUp();
        EXPECT_EQ(w.focusWidget(), w.LvRequests);
    }
}

TEST(TrayIcon, TheToolkitsBalloonKeepsOffTheIcon) {
    // The icon covers x 1000..1023 and y 0..23.
    const QRect icon(1000, 0, 24, 24);
    const struct {
        QRect Balloon;
        QPoint Expected;
    } cases[] = {
        {{900, 12, 200, 80}, {900, 24}},    // below, its arrow on the icon
        {{900, -70, 200, 80}, {900, -80}},  // above
        {{700, 12, 200, 80}, {700, 12}},    // beside it: stays
        {{1000, 0, 200, 80}, {1000, 24}},   // right over it
    };
    // A balloon overlapping the icon with its top at or below the icon's top moves to y=24, just
    // under the icon. One whose top is above it, such as y=-70, moves up until its bottom row is
    // -1, so y=-80 for a height of 80. One beside it, at x 700..899, keeps its place. Only the
    // top-left point is returned.
    for (const auto& c : cases)
        EXPECT_EQ(TTrayIcon::BalloonApartFromIcon(c.Balloon, icon), c.Expected) << c.Balloon.y();
    EXPECT_EQ(TTrayIcon::BalloonApartFromIcon({1, 2, 3, 4}, QRect()), QPoint(1, 2))
        << "an icon whose place is not known moves nothing";
}

namespace {
// Pixels outside the image count as no ink, so an arm running off the edge fails the match instead
// of reading past the image.
bool IsWhite(const QImage& AImage, int AX, int AY) {
    if (!AImage.rect().contains(AX, AY)) return false;
    const QColor c = AImage.pixelColor(AX, AY);
    // All three channels above 200 counts as near-white, allowing for antialiased edges.
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

bool IsDark(const QImage& AImage, int AX, int AY) {
    // Lightness below 100 of 255, with the same bounds check as IsWhite.
    return AImage.rect().contains(AX, AY) && AImage.pixelColor(AX, AY).lightness() < 100;
}

// Where the picture has a "+" in AInk: a pixel with arms of two pixels each way, the corners of
// the square around it not. A "-" has no upright arm; a digit 9 has no such crossing.
std::optional<QPoint> PlusIn(const QImage& AImage,
                             bool (*AInk)(const QImage&, int, int) = IsWhite) {
    // Scans row by row, left to right, and returns the first centre found, so the topmost, then
    // leftmost, plus wins.
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            bool plus = AInk(AImage, x, y);
            // Arms of one and two pixels in all four directions must be ink; the loop stops as
            // soon as one is missing.
            for (int k = 1; k <= 2 && plus; ++k)
                plus = AInk(AImage, x - k, y) && AInk(AImage, x + k, y) && AInk(AImage, x, y - k) &&
                       AInk(AImage, x, y + k);
            // The four diagonal corners two pixels out must not be ink, which rejects a solid
            // block that would pass the arm check.
            for (const QPoint corner : {QPoint(-2, -2), QPoint(2, -2), QPoint(-2, 2), QPoint(2, 2)})
                plus = plus && !AInk(AImage, x + corner.x(), y + corner.y());
            if (plus) return QPoint(x, y);
        }
    return std::nullopt;
}
}  // namespace

// At every size the badge's "+" keeps its upright bar with a digit before it; a server that
// cannot be reached is unmistakable: the icon struck through, no red left, the count greyed.
TEST(TrayStatus, TheBadgeReadsAtEverySizeAndALostServerIsUnmistakable) {
    // A saturated blue background, so any colour the lost icon keeps shows up as saturation.
    QPixmap blue(64, 64);
    blue.fill(QColor(40, 120, 220));
    for (const int side : {16, 22, 24, 32, 48}) {
        SCOPED_TRACE(side);
        TTrayStatus up;
        up.Pending = 100;
        // A copy of up with only the reachability changed, so every difference between the two
        // images comes from the lost state.
        TTrayStatus down = up;
        down.Reachable = false;
        const QImage reached = up.Icon(QIcon(blue)).pixmap(side, side).toImage();
        const QImage lost = down.Icon(QIcon(blue)).pixmap(side, side).toImage();
        const std::optional<QPoint> plus = PlusIn(reached);
        ASSERT_TRUE(plus.has_value());
        int digit = 0, red = 0, changed = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // White pixels more than three columns left of the plus's centre belong to a digit
                // before it; at least four are required.
                if (x < plus->x() - 3 && IsWhite(reached, x, y)) ++digit;
                const QColor before = reached.pixelColor(x, y), after = lost.pixelColor(x, y);
                // Any pixel with saturation over 60 in the lost icon counts as colour left, the
                // badge's red included.
                if (after.saturation() > 60) ++red;
                // A pixel counts as changed when its lightness moves by more than 40 or its
                // saturation by more than 60; over half of all pixels must change.
                if (std::abs(before.lightness() - after.lightness()) > 40 ||
                    std::abs(before.saturation() - after.saturation()) > 60)
                    ++changed;
            }
        EXPECT_GE(digit, 4) << "a digit before the plus";
        EXPECT_EQ(red, 0) << "no colour left, the badge's included";
        EXPECT_TRUE(PlusIn(lost, IsDark).has_value()) << "the count stays readable, dark on light";
        EXPECT_GT(changed, side * side / 2) << "unlike the icon of a reached server";
        // When the variable names a folder, the rendered images are saved there; otherwise nothing
        // is written.
        if (const QByteArray folder = qgetenv("KESTARO_TEST_PICTURES"); !folder.isEmpty()) {
            reached.save(QStringLiteral("%1/tray-%2-reached.png").arg(folder).arg(side));
            lost.save(QStringLiteral("%1/tray-%2-lost.png").arg(folder).arg(side));
        }
    }
}

TEST(TrayStatus, TheIconCarriesThePendingCountAndTheTooltipTheState) {
    QPixmap white(32, 32);
    white.fill(Qt::white);
    const QIcon program(white);
    const struct {
        int Pending;
        const char* Badge;
    } cases[] = {{0, ""}, {7, "7"}, {100, "99+"}};
    // With 0 pending no badge is drawn, so the point (25,25), inside the badge's corner at 32
    // pixels, stays the program icon's white.
    for (const auto& c : cases) {
        TTrayStatus status;
        status.Pending = c.Pending;
        status.Completed = 4;
        status.Total = c.Pending + 4;
        status.Status = "متصل بالسيرفر";
        EXPECT_EQ(TTrayStatus::BadgeText(c.Pending), c.Badge);
        const QImage icon = status.Icon(program).pixmap(32, 32).toImage();
        const QColor corner = icon.pixelColor(25, 25);
        EXPECT_EQ(corner == Qt::white, c.Pending == 0) << c.Pending << ": a badge, or none for 0";
        // The tooltip has three lines: the title passed in, the three counts, then the status
        // text.
        EXPECT_EQ(
            status.ToolTip("Kestaro"),
            QStringLiteral("Kestaro\nفي الانتظار: %1 | منجزة: 4 | الإجمالي: %2\nمتصل بالسيرفر")
                .arg(c.Pending)
                .arg(c.Pending + 4));
    }
    // Every count fits inside the icon with a pixel to spare in its corner, at every size, and
    // reads the same whichever way the rest of the program runs.
    // A long count is drawn smaller where a short one would not fit: "99+" lower than "7".
    QPixmap blue(64, 64);
    blue.fill(Qt::blue);
    // Keyed by count, so the text heights at 48 pixels can be compared once both directions are
    // done.
    std::map<int, int> textHeight;  // at 48 px, by count
    // Each count is drawn under both application layout directions; the line after the loops puts
    // back right-to-left.
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        QApplication::setLayoutDirection(direction);
        for (const int count : {7, 42, 100}) {
            TTrayStatus status;
            status.Pending = count;
            for (const int side : {16, 22, 24, 32, 48, 64}) {
                const QImage icon = status.Icon(QIcon(blue)).pixmap(side, side).toImage();
                QRect badge, text;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x) {
                        const QColor c = icon.pixelColor(x, y);
                        // Reddish pixels form the badge and near-white ones its text; QRect |=
                        // grows each to the bounding box of the pixels found.
                        if (c.red() > 150 && c.blue() < 100) badge |= QRect(x, y, 1, 1);
                        if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                            text |= QRect(x, y, 1, 1);
                    }
                SCOPED_TRACE(testing::Message() << count << " at " << side << " px");
                EXPECT_TRUE(QRect(1, 1, side - 2, side - 2).contains(badge)) << badge.left();
                // Both the right and the bottom edges sit at side-3 or beyond. With the one-pixel
                // margin above, at 32 pixels that means column and row 29 or 30, the lower-right
                // corner.
                EXPECT_GE(std::min(badge.right(), badge.bottom()), side - 3)
                    << "in the corner, a pixel or two from the edges";
                EXPECT_TRUE(badge.contains(text)) << text.left() << " in " << badge.left();
                if (side == 48) textHeight[count] = text.height();
            }
        }
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // At 48 pixels "99+" is drawn shorter than "7", which shows the long count is scaled down.
    EXPECT_LT(textHeight[100], textHeight[7]);

    QPixmap red(32, 32);
    red.fill(Qt::red);
    TTrayStatus lost;
    lost.Reachable = false;
    const QImage lostIcon = lost.Icon(QIcon(red)).pixmap(32, 32).toImage();
    // Saturation 0 at (4,4), far from the corner badge, means the red program icon was turned
    // grey.
    EXPECT_EQ(lostIcon.pixelColor(4, 4).saturation(), 0)
        << "grey while the server cannot be reached";
    // With nothing pending there is no badge to grey: the strike alone tells, so it is there.
    QPixmap lightGrey(32, 32);
    lightGrey.fill(QColor(200, 200, 200));
    const QImage struck = lost.Icon(QIcon(lightGrey)).pixmap(32, 32).toImage();
    int dark = 0;
    // Samples the diagonal from (31,0) to (0,31). At least 16 of its 32 pixels must be darker than
    // 120, a strike from the upper-right corner to the lower-left.
    for (int i = 0; i < 32; ++i) dark += struck.pixelColor(31 - i, i).lightness() < 120 ? 1 : 0;
    EXPECT_GE(dark, 16) << "struck through corner to corner";
    // With the largest badge, at every size and in lightness alone: the strike's upper end shows,
    // and the badge is light where the live one is dark.
    TTrayStatus lostMany = lost;
    lostMany.Pending = 100;
    QPixmap largeGrey(64, 64);
    largeGrey.fill(QColor(200, 200, 200));
    for (const int side : {16, 22, 24, 32, 48}) {
        TTrayStatus up = lostMany;
        up.Reachable = true;
        const QImage reached = up.Icon(QIcon(largeGrey)).pixmap(side, side).toImage();
        const QImage icon = lostMany.Icon(QIcon(largeGrey)).pixmap(side, side).toImage();
        // A point on the strike's upper end, such as (12,3) at 16 pixels or (38,9) at 48. It must
        // be dark, and more than 60 darker than the reached icon at the same point.
        const int x = int(side * 0.8), y = int(side * 0.2);
        EXPECT_LT(icon.pixelColor(x, y).lightness(), 70) << side << " px";
        EXPECT_GT(reached.pixelColor(x, y).lightness() - icon.pixelColor(x, y).lightness(), 60)
            << side << " px";
        int lightInLost = 0, lightInReached = 0;
        // The lower-right quarter holds the badge. The lost icon must have more very light pixels
        // there than the reached one, by more than side²/32, which is 8 at 16 pixels.
        for (int by = side / 2; by < side; ++by)
            for (int bx = side / 2; bx < side; ++bx) {
                lightInLost += icon.pixelColor(bx, by).lightness() > 225 ? 1 : 0;
                lightInReached += reached.pixelColor(bx, by).lightness() > 225 ? 1 : 0;
            }
        EXPECT_GT(lightInLost - lightInReached, side * side / 32) << side << " px";
    }
}

// The badge's text by the icon's size: below 24 pixels two glyphs at the most.
TEST(TrayStatus, TheBadgeTextFitsTheIconsSize) {
    const struct {
        int Pending;
        int Side;
        const char* Badge;
    } cases[] = {
        {0, 16, ""},    {1, 16, "1"},     {9, 16, "9"},   {10, 16, "9+"},   {9, 23, "9"},
        {10, 23, "9+"}, {10, 24, "10"},   {99, 24, "99"}, {100, 24, "99+"}, {100, 23, "9+"},
        {99, 48, "99"}, {100, 48, "99+"}, {-3, 48, ""},
    };
    // Below 24 pixels a count above 9 shows as "9+"; from 24 up, a count above 99 shows as "99+".
    // Zero and negative counts show nothing.
    for (const auto& c : cases)
        EXPECT_EQ(TTrayStatus::BadgeTextAt(c.Pending, c.Side), c.Badge)
            << c.Pending << " at " << c.Side;
}
