/*
 * Tests for the main window's request list. Each test runs the window against a scripted local
 * server, or a local Kestaro store, and checks search, status words and colours, the counter
 * boxes, actions that need a selection, status changes and deletions, sorting across polls, and
 * export to a spreadsheet and a PDF. The RequestList fixture adds helpers that wait for a poll,
 * then read the list through the view's model. PointAt, WaitForCycle, Select and FBoxes are
 * inherited from TWindowTest. Through FBoxes the tests read the message boxes shown and feed in
 * answers and save paths.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QXmlStreamReader>

#include "Alerts.h"
#include "CachedTextDelegate.h"
#include "CounterBox.h"
#include "ListExport.h"
#include "ListView.h"
#include "LocalKestaro.h"
#include "MessageBoxes.h"
#include "RequestListModel.h"
#include "SampleRequests.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TrayIcon.h"
#include "WindowTest.h"
#include "uMainZelvan.h"
#include "uSettingsForm.h"

namespace {

using TReply = TScriptedServer::TReply;

// Four records, each built to test an edge case. Ids 12, 112 and 120 all contain "12", but 7 does
// not. The statuses are exactly "completed", "Completed" and empty. Record 12 has notes and a
// birth date, which must not be searched. Record 7's name holds %, quotes and %1, so any
// formatting of the name through arg() would show.
const char* const ListReply = R"([
  {"id":12,"student_name":"Ali Ben","class_name":"3 متوسط 1","requester":"الأب","status":"pending",
   "birth_date":"2011-05-05","notes":"urgent"},
  {"id":112,"student_name":"سارة","class_name":"2AM","requester":"Mère","status":"completed"},
  {"id":120,"student_name":"Émile","class_name":"1AM","requester":"الولي","status":"Completed"},
  {"id":7,"student_name":"100% \"Nour\" %1","class_name":"4AM","requester":"Tuteur","status":""}
])";

// Fixture for window tests; its helpers read the list as the view shows it, after filter, search
// and sort.
class RequestList : public TWindowTest {
protected:
    // The first cycle, then every request under the "all" box.
    static void ShowAll(TFrmMainZelvan& AWindow) {
        // Under TListServer the first poll already lists all four records. The Kestaro test shows
        // that this first poll runs under "pending". Clicking the total box fetches again, so a
        // second wait is needed before the rows belong to "all".
        WaitForCycle(AWindow);
        AWindow.PnlBoxTotalClick();
        WaitForCycle(AWindow);
    }
    // Reads the display text of each row in the given column. Column 0 holds the id.
    static QStringList Column(const TFrmMainZelvan& AWindow, int AColumn) {
        const auto* model = AWindow.LvRequests->model();
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, AColumn).data().toString();
        return texts;
    }
    // selectedRows() gives the column-0 index of each selected row, so the text read is the
    // request's id.
    static QStringList SelectedIds(const TFrmMainZelvan& AWindow) {
        QStringList ids;
        for (const QModelIndex& index : AWindow.LvRequests->selectionModel()->selectedRows())
            ids << index.data().toString();
        return ids;
    }
};

// A server with the list above, and status changes and deletions answered as the test says.
class TListServer {
public:
    // The count reply gives 2 pending and 2 completed, matching the list below. Update-status and
    // delete are left unrouted for the tests to add.
    TListServer() {
        FServer.Route("/api/login", [](const auto&) { return TReply(200, R"({"token":"t"})"); });
        FServer.Route("/api/certificates/requests/count", [](const auto&) {
            return TReply(200, R"({"pending":2,"completed":2,"total":4,"max_id":120})");
        });
        // The list route ignores the request and returns the same four records for every filter.
        // The rows shown therefore depend only on what the client does.
        FServer.Route("/api/certificates/requests",
                      [](const auto&) { return TReply(200, ListReply); });
    }
    TScriptedServer FServer;
};

}  // namespace

// The search must match the id, name, class and requester of each record separately. It does not
// search across field or record boundaries, and it never fetches.
TEST_F(RequestList, SearchLooksInNameClassRequesterAndIdOnly) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    ASSERT_EQ(Column(w, 0), QStringList({"12", "112", "120", "7"}));

    // Examples: "12" matches ids 12, 112 and 120 but not 7. "ben3" would match only if "Ali Ben"
    // and class "3 متوسط 1" were joined without a break, so it must find nothing. "1" hits record
    // 12 in both its id and its class, yet the record is one row.
    const struct {
        const char* Search;
        QStringList Ids;
    } cases[] = {
        {"", {"12", "112", "120", "7"}},
        {" \t ", {"12", "112", "120", "7"}},
        {"  ALI  ", {"12"}},  // capitals find small letters; outer blanks are dropped
        {"i b", {"12"}},      // inner blanks must match
        {"li  b", {}},
        {"12", {"12", "112", "120"}},  // a substring of the decimal id
        {"am", {"112", "120", "7"}},   // the class, lower-cased
        {"mère", {"112"}},             // the requester
        {"MÈRE", {}},                  // only A to Z are lowered
        {"É", {"120"}},
        {"é", {}},
        {"متوسط", {"12"}},
        {"urgent", {}},  // notes, dates and the status word are not searched
        {"2011", {}},
        {"منجزة", {}},
        {"100% \"nour\" %1", {"7"}},
        {"1", {"12", "112", "120", "7"}},  // twice in a record: still one row
        {"ben3", {}},                      // across the end of one field and the next
        {"12ali", {}},
        {"الأب112", {}},  // across the end of one record and the next
    };
    // Each assertion follows setText with no wait, so the filter must be applied at once.
    for (const auto& c : cases) {
        w.EdtSearch->setText(QString::fromUtf8(c.Search));
        EXPECT_EQ(Column(w, 0), c.Ids) << c.Search;
    }
    // Only the first poll's fetch counts; the 20 searches add none.
    EXPECT_EQ(server.FServer.CountRequests("/api/certificates/requests"), 1)
        << "typing never asks the server";
}

// Status column 6: only the exact text "completed" becomes the completed word. "Completed" and the
// empty status both read as pending.
TEST_F(RequestList, StatusWordAndRowColours) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    ShowAll(w);
    EXPECT_EQ(Column(w, 6), QStringList({"في الانتظار", "منجزة", "في الانتظار", "في الانتظار"}))
        << "only exactly \"completed\" is done";
    const auto* model = w.LvRequests->model();
    // Pending rows 0 and 2 are painted in this red in the id, name and status columns. Completed
    // row 1 has no foreground colour.
    const QColor red(208, 27, 27);
    for (int column : {0, 1, 6}) {
        EXPECT_EQ(model->index(0, column).data(Qt::ForegroundRole).value<QColor>(), red);
        EXPECT_FALSE(model->index(1, column).data(Qt::ForegroundRole).isValid());
        EXPECT_EQ(model->index(2, column).data(Qt::ForegroundRole).value<QColor>(), red);
    }
}

// The status cell as painted: a flag for pending requests, a tick for completed ones. The rows are
// selected, so that the only red or green in the cell is the picture's.
TEST_F(RequestList, PendingRowsShowTheFlagAndCompletedRowsTheTick) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    ShowAll(w);
    w.show();
    // Selects the row and grabs the status cell as painted. It then counts strongly red pixels and
    // strongly green pixels by fixed colour thresholds.
    const auto pixels = [&](int ARow) {
        Select(w, ARow);
        const QRect cell = w.LvRequests->visualRect(w.LvRequests->model()->index(ARow, 6));
        const QImage image = w.LvRequests->viewport()->grab(cell).toImage();
        int red = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 1 or 0 per pixel.
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
                green += c.green() > 120 && c.green() > c.red() + 50 && c.green() > c.blue() + 20;
            }
        return std::pair(red, green);
    };
    const auto [pendingRed, pendingGreen] = pixels(0);
    const auto [completedRed, completedGreen] = pixels(1);
    // Each cell must show more than 5 pixels of its own colour and none of the other's.
    EXPECT_GT(pendingRed, 5);
    EXPECT_EQ(pendingGreen, 0);
    EXPECT_GT(completedGreen, 5);
    EXPECT_EQ(completedRed, 0);
}

// The same delegate paints the same 60-letter text first in a 400-pixel cell, then in a 60-pixel
// cell that starts at x = 300. The image is cleared before each paint, so only the second paint
// remains. Any ink left of x = 300 would mean the text was laid out for the wider cell.
TEST(CachedTextDelegate, ATextIsElidedForTheWidthItIsPaintedAt) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QString(60, u'ش'));
    TCachedTextDelegate delegate;
    QImage image(400, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette.setColor(QPalette::Text, Qt::black);
    QPainter painter(&image);
    for (const QRect& cell : {QRect(0, 0, 400, 24), QRect(300, 0, 60, 24)}) {
        image.fill(Qt::white);
        option.rect = cell;
        delegate.paint(&painter, option, model.index(0, 0));
    }
    painter.end();
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << "ink left of the cell at " << x;
}

// Clicking a count label must act as a click on its box: the filter is set and one fetch follows.
// Only that box gets a frame, and its background turns a darker shade.
TEST_F(RequestList, BoxesShowTheFilterAndALabelClickIsABoxClick) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    // Worked colours: the completed box goes from (220, 255, 227) to (196, 239, 208) when chosen.
    // The pending box goes from (255, 245, 233) to (255, 239, 216), and the total box from (245,
    // 245, 245) to (226, 226, 226).
    const struct {
        QLabel* Label;
        const char* Filter;
        const TCounterBox* Framed;
        QColor Pending, Completed, Total;
    } cases[] = {
        {w.LblCountCompleted,
         "completed",
         w.PnlBoxCompleted,
         {255, 245, 233},
         {196, 239, 208},
         {245, 245, 245}},
        {w.LblCountTotal, "all", w.PnlBoxTotal, {255, 245, 233}, {220, 255, 227}, {226, 226, 226}},
        {w.LblCountPending,
         "pending",
         w.PnlBoxPending,
         {255, 239, 216},
         {220, 255, 227},
         {245, 245, 245}},
    };
    // Starting count, so that each click can be checked to add exactly one fetch.
    int fetches = server.FServer.CountRequests("/api/certificates/requests");
    for (const auto& c : cases) {
        QTest::mouseClick(c.Label, Qt::LeftButton);
        WaitForCycle(w);
        EXPECT_EQ(w.CurrentFilter(), c.Filter);
        EXPECT_EQ(server.FServer.CountRequests("/api/certificates/requests"), ++fetches);
        // Exactly one box is framed: the one whose filter is current.
        for (const TCounterBox* box : {w.PnlBoxPending, w.PnlBoxCompleted, w.PnlBoxTotal})
            EXPECT_EQ(box->frameShape() == QFrame::Box, box == c.Framed) << c.Filter;
        EXPECT_EQ(w.PnlBoxPending->palette().color(QPalette::Window), c.Pending) << c.Filter;
        EXPECT_EQ(w.PnlBoxCompleted->palette().color(QPalette::Window), c.Completed) << c.Filter;
        EXPECT_EQ(w.PnlBoxTotal->palette().color(QPalette::Window), c.Total) << c.Filter;
    }
}

// With nothing selected, Complete, Revert and Delete show the request prompt. Copy Name, and a
// double-click below the last row, show the pupil prompt. The clipboard and the server stay
// untouched.
TEST_F(RequestList, ActionsWithoutASelectionOnlyAskForOne) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    QGuiApplication::clipboard()->setText("before");
    w.BtnComplete->click();
    w.BtnRevert->click();
    w.BtnDeleteClick();
    w.BtnCopyName->click();
    // The point (5, 300) lies below the four rows, so the double-click hits no row.
    QTest::mouseDClick(w.LvRequests->viewport(), Qt::LeftButton, {}, QPoint(5, 300));
    const QString request = QStringLiteral("يرجى تحديد طلب من القائمة أولاً.");
    const QString pupil = QStringLiteral("يرجى تحديد تلميذ من القائمة أولاً.");
    ASSERT_EQ(FBoxes.Shown.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(FBoxes.Shown[i].Text, i < 3 ? request : pupil) << i;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(server.FServer.CountRequests("/api/certificates/requests/update-status"), 0);
}

// A name containing %, quotes and %1 must reach the clipboard, the confirmation and the error
// message exactly as it is.
TEST_F(RequestList, CopyNameAndDeleteUseTheNameUnchanged) {
    TListServer server;
    server.FServer.Route("/api/certificates/requests/delete", [](const auto&) {
        return TReply(200, R"({"success":false,"error":"مرفوض"})");
    });
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    // The search is case-blind, so "nour" leaves only request 7 at row 0.
    w.EdtSearch->setText("nour");
    Select(w, 0);
    const QString name = QStringLiteral("100% \"Nour\" %1");

    w.BtnCopyName->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), name);
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text, QStringLiteral("تم نسخ اسم التلميذ بنجاح:\r\n«") + name + "»");

    w.BtnDeleteClick();  // answered No
    ASSERT_EQ(FBoxes.Shown.size(), 2u);
    EXPECT_EQ(FBoxes.Shown[1].Kind, TMessageBoxes::TKind::Question);
    EXPECT_EQ(FBoxes.Shown[1].Text,
              QStringLiteral("هل أنت متأكد من حذف طلب التلميذ \"") + name + "\" نهائياً؟");
    // A No answer must send no delete request.
    EXPECT_EQ(server.FServer.CountRequests("/api/certificates/requests/delete"), 0);

    // The queued Yes confirms the second delete, which the route refuses.
    FBoxes.Answers.push_back(true);
    w.BtnDeleteClick();
    WaitForCycle(w);
    // Box 2 is the confirmation; box 3 carries the server's error text after the fixed prefix.
    ASSERT_EQ(FBoxes.Shown.size(), 4u);
    EXPECT_EQ(FBoxes.Shown[3].Text,
              QStringLiteral("فشل حذف الطلب: مرفوض\nالتلميذ: «") + name + u'»');
    EXPECT_EQ(server.FServer.Requests().back().Body, R"({"id":7})");
    // The busy cursor must be cleared even when the delete fails.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs against a local Kestaro store: completing and reverting must update the list, the counts
// and the selection.
TEST_F(RequestList, CompletingAndRevertingAgainstKestaroServer) {
    TTempDir data;
    TLocalKestaro server(data.File("k.db"));
    server.Store().CreateMany(TSampleRequests(11).History(30));
    PointAt(server.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    const auto before = server.Store().Counts(0);
    // The first poll runs under "pending", so it shows exactly the store's pending count.
    ASSERT_EQ(w.LvRequests->model()->rowCount(), before.Pending);

    // Under "pending" the completed request leaves the list, and no row is selected.
    Select(w, 1);
    const QString first = SelectedIds(w).value(0);
    w.BtnComplete->click();
    // The busy cursor is set by the click and stays until the next poll is shown.
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "busy until the poll is shown";
    WaitForCycle(w);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Column(w, 0).contains(first));
    EXPECT_TRUE(SelectedIds(w).isEmpty());
    // The labels move by one each way: pending down one, completed up one.
    EXPECT_EQ(w.LblCountPending->text(), QStringLiteral("في الانتظار: %1").arg(before.Pending - 1));
    EXPECT_EQ(w.LblCountCompleted->text(), QStringLiteral("منجزة: %1").arg(before.Completed + 1));

    // Under "all" the row stays selected and changes its status word, both ways.
    w.PnlBoxTotalClick();
    WaitForCycle(w);
    // Under "all", this finds the first row still pending, so it can be completed and then
    // reverted.
    const int row = int(Column(w, 6).indexOf(QStringLiteral("في الانتظار")));
    ASSERT_GE(row, 0);
    Select(w, row);
    const QString id = SelectedIds(w).value(0);
    for (const char* word : {"منجزة", "في الانتظار"}) {
        (QString::fromUtf8(word) == QStringLiteral("منجزة") ? w.BtnComplete : w.BtnRevert)->click();
        WaitForCycle(w);
        EXPECT_EQ(SelectedIds(w), QStringList{id});
        // Looks the row up by id, because its position may move.
        EXPECT_EQ(Column(w, 6)[Column(w, 0).indexOf(id)], QString::fromUtf8(word));
    }
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// A refusal with no error text shows the prefix with an empty reason. The rows, selection and
// cursor are kept, and no poll is made.
TEST_F(RequestList, ARefusedChangeShowsThePrefixAndTheServersReason) {
    TListServer server;
    server.FServer.Route("/api/certificates/requests/update-status",
                         [](const auto&) { return TReply(200, R"({"success":false})"); });
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    WaitForCycle(w);
    Select(w, 1);
    const int polls = server.FServer.CountRequests("/api/certificates/requests/count");
    w.BtnRevert->click();
    WaitForCycle(w);
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_TRUE(FBoxes.Shown[0].Text.startsWith(QStringLiteral("فشل تحديث الطلب: \nالتلميذ: «")));
    // A revert sends the pending status with a fixed completed_by value.
    EXPECT_EQ(server.FServer.Requests().back().Body,
              R"({"id":112,"status":"pending","completed_by":"أمانة المدير"})");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(SelectedIds(w), QStringList{"112"}) << "the list keeps its rows and selection";
    EXPECT_EQ(server.FServer.CountRequests("/api/certificates/requests/count"), polls)
        << "no poll after a failure";
}

// Narrowing a search step by step must give the same rows as searching from scratch. The steps run
// "1" → "12" → "123", then jump to unrelated text and back to empty.
TEST(RequestListModel, TypingOnGivesTheSameRowsAsSearchingAfresh) {
    TCertRequestList records(500);
    for (int i = 0; i < 500; ++i) {
        // Ids are multiples of 7 up to 3493; names repeat every 37 records.
        records[std::size_t(i)].ID = i * 7;
        records[std::size_t(i)].StudentName = QStringLiteral("Pupil %1 سارة").arg(i % 37);
    }
    const auto rows = [](const TRequestListModel& AModel) {
        QStringList ids;
        for (int row = 0; row < AModel.rowCount(); ++row)
            ids << QString::number(AModel.Request(row).ID);
        return ids;
    };
    TRequestListModel typed;
    TRequestListModel::TRebuild(typed).SetRequests(records);
    for (const char* search :
         {"", "1", "12", "123", "2", "pupil 3", "pupil 33", "سا", "سارة", ""}) {
        TRequestListModel::TRebuild(typed).ApplySearch(QString::fromUtf8(search));
        TRequestListModel fresh;
        {
            TRequestListModel::TRebuild rebuild(fresh);
            rebuild.SetRequests(records);
            rebuild.ApplySearch(QString::fromUtf8(search));
        }
        EXPECT_EQ(rows(typed), rows(fresh)) << search;
    }
}

// A header's clicks sort by its column, the other way, then back to the server's order; the
// order, the search and the chosen request survive every poll.
TEST_F(RequestList, AColumnsHeaderSortsAndTheOrderOutlivesThePolls) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    w.show();
    ShowAll(w);
    QHeaderView* header = w.LvRequests->horizontalHeader();
    // Clicks 10 pixels into the column's header section.
    const auto click = [&](int AColumn) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(AColumn) + 10, 5));
    };
    const auto ids = [&] { return Column(w, TRequestListModel::ColId).join(u' '); };
    EXPECT_EQ(ids(), "12 112 120 7") << "the server's order";
    click(TRequestListModel::ColId);
    // The sort is by number, not by text. Sorted as text the order would be "112 12 120 7".
    EXPECT_EQ(ids(), "7 12 112 120");
    EXPECT_EQ(header->sortIndicatorSection(), TRequestListModel::ColId);
    // Row 2 in the sorted order is request 112; the selection must follow the request after polls.
    Select(w, 2);
    w.BtnRefresh->click();
    WaitForCycle(w);
    EXPECT_EQ(ids(), "7 12 112 120") << "after a poll";
    EXPECT_EQ(SelectedIds(w), QStringList{"112"});
    click(TRequestListModel::ColId);
    EXPECT_EQ(ids(), "120 112 12 7");
    w.EdtSearch->setText("12");
    EXPECT_EQ(ids(), "120 112 12");
    w.BtnRefresh->click();
    WaitForCycle(w);
    EXPECT_EQ(ids(), "120 112 12") << "searched and sorted after a poll";
    EXPECT_EQ(SelectedIds(w), QStringList{"112"});
    // The third click leaves sorting and returns to the server's order.
    click(TRequestListModel::ColId);
    EXPECT_EQ(ids(), "12 112 120");
    EXPECT_EQ(header->sortIndicatorSection(), -1) << "no arrow in the server's order";
    w.EdtSearch->clear();
    click(TRequestListModel::ColStudentName);
    EXPECT_EQ(Column(w, TRequestListModel::ColStudentName).join(u'|'),
              QStringLiteral("100% \"Nour\" %1|Ali Ben|Émile|سارة"));
    // Sets the order directly rather than through the header.
    w.SortBy(TListOrder::ServersOrder);
    EXPECT_EQ(ids(), "12 112 120 7");
}

namespace {

// Stands for the system's viewer: what it was asked to open.
class TOpener : public QObject {
    Q_OBJECT
public:
    // Local paths handed to Open, in call order.
    QStringList Opened;
public slots:
    // Called as the "file" URL handler, so opening a file records it instead of launching a
    // viewer.
    void Open(const QUrl& AUrl) { Opened << AUrl.toLocalFile(); }
};

// The file's cells, row by row, as a spreadsheet program reads them.
std::vector<QStringList> SpreadsheetRows(const QString& APath, QStringList* ATypes = nullptr) {
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<QStringList> rows;
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"Row") {
            rows.emplace_back();
        } else if (xml.name() == u"Data") {
            if (ATypes) *ATypes << xml.attributes().value(ss, QStringLiteral("Type")).toString();
            rows.back() << xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return rows;
}

QString PdfText(const QString& APath) {
    QProcess pdftotext;
    // -layout keeps the page layout and "-" sends the text to standard output. pdftotext separates
    // pages with form feeds.
    pdftotext.start("pdftotext", {"-layout", APath, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(30000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

}  // namespace

// The list as it is shown (filter, search, order) goes to a spreadsheet, every cell in its own
// column and the Arabic intact, and to a PDF opened at once; cancelled, nothing is written; a
// place that cannot be written says why.
TEST_F(RequestList, TheListAsShownIsSavedAsASpreadsheetAndAsAPdf) {
    TListServer server;
    PointAt(server.FServer.Port());
    TFrmMainZelvan w;
    w.show();
    // The window must be active for the Save shortcut to reach it.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ShowAll(w);
    w.SortBy(TRequestListModel::ColId);
    // Sorting by id twice gives descending order; with the search this leaves 120, 112 and 12.
    w.SortBy(TRequestListModel::ColId);  // the other way
    w.EdtSearch->setText("12");
    const QString sheet = QString::fromStdString(FDir.File("list.xml"));
    FBoxes.SavePaths = {sheet};
    // The Save shortcut asks for a spreadsheet path, which is taken from SavePaths.
    QTest::keySequence(&w, QKeySequence::Save);
    ASSERT_EQ(FBoxes.Shown.size(), 2u);
    EXPECT_EQ(FBoxes.Shown[0].Kind, TMessageBoxes::TKind::SaveAs);
    EXPECT_TRUE(FBoxes.Shown[0].Text.endsWith(".xml"));
    QStringList types;
    const std::vector<QStringList> rows = SpreadsheetRows(sheet, &types);
    // One header row plus the three rows shown.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], TRequestListModel::Header(TRequestListModel::ColStudentName));
    for (const QStringList& row : rows) EXPECT_EQ(row.size(), TRequestListModel::ColumnCount);
    EXPECT_EQ(rows[1][0] + ' ' + rows[2][0] + ' ' + rows[3][0], "120 112 12");
    EXPECT_EQ(rows[3][2], QStringLiteral("3 متوسط 1"));
    // The header row supplies ColumnCount types, so this index is the first data row's id cell.
    EXPECT_EQ(types[TRequestListModel::ColumnCount], "Number") << "the id is a number";

    TOpener opener;
    // Makes the open-after-saving call land in TOpener.
    QDesktopServices::setUrlHandler("file", &opener, "Open");
    const QString pdf = QString::fromStdString(FDir.File("list.pdf"));
    FBoxes.SavePaths = {pdf};
    w.MniSavePdf->trigger();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opener.Opened, QStringList{pdf}) << "opened for printing";
    const QString text = PdfText(pdf);
    // "Nour" is filtered out by the search, so it must not be in the PDF.
    EXPECT_TRUE(text.contains("120") && text.contains("112") && !text.contains("Nour"))
        << text.toStdString();

    FBoxes.Shown.clear();
    w.MniSavePdf->trigger();  // cancelled
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    // A folder that does not exist, so writing fails.
    FBoxes.SavePaths = {QString::fromStdString(FDir.File("no such folder/list.xml"))};
    w.MniSaveSpreadsheet->trigger();
    ASSERT_EQ(FBoxes.Shown.size(), 3u);
    // The error box must name the path that could not be written.
    EXPECT_EQ(FBoxes.Shown[2].Kind, TMessageBoxes::TKind::Error);
    EXPECT_TRUE(FBoxes.Shown[2].Text.contains(u"no such folder"))
        << FBoxes.Shown[2].Text.toStdString();
}

// A long list goes over as many pages as it needs, the column headers on each.
TEST(ListPrintout, ALongListGoesOverPagesWithItsHeadersOnEach) {
    TTempDir dir;
    // Made appears on the first page in yyyy-MM-dd HH:mm form.
    TListPrintout list;
    list.Filter = QStringLiteral("الإجمالي");
    list.Made = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
    // One hundred rows with ids 1001 to 1100, enough to need at least three pages.
    for (int i = 1; i <= 100; ++i) {
        TListPrintout::TRow row;
        row[TRequestListModel::ColId] = QString::number(1000 + i);
        row[TRequestListModel::ColStudentName] = QStringLiteral("تلميذ رقم %1").arg(i);
        list.Rows.push_back(row);
    }
    const QString path = QString::fromStdString(dir.File("long.pdf"));
    // WritePdf's empty result is taken as success.
    ASSERT_EQ(list.WritePdf(path), "");
    // Splits the text into pages at pdftotext's form feeds.
    const QStringList pages = PdfText(path).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    // A "#" on each page stands for the repeated header row.
    for (const QString& page : pages) EXPECT_TRUE(page.contains(u'#')) << page.toStdString();
    EXPECT_TRUE(pages.front().contains("1001") && pages.back().contains("1100"));
    EXPECT_TRUE(pages.front().contains("2026-12-13 10:30"));
}

#include "RequestListTest.moc"
