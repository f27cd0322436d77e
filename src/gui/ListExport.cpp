/*
 * Turns a TListPrintout into either a SpreadsheetML workbook or a landscape A4 PDF, and both paths
 * end in Save, which writes through QSaveFile so a failed write leaves any existing file
 * untouched. The spreadsheet is streamed as XML straight into the save file. The PDF is first
 * painted by TPdfPage into an in-memory buffer: a heading on the first page, the column header row
 * on every page and a "page N of M" footer, after which the bytes are copied to disk. Each writer
 * returns an error text, which is empty on success.
 */
#include "ListExport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>
#include <QXmlStreamWriter>

#include "TextRules.h"

namespace {

// Writes AWrite's bytes to APath whole or not at all.
template <typename W>
QString Save(const QString& APath, W&& AWrite) {
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // AWrite reports failure as a non-empty text. On failure cancelWriting throws away the
    // temporary file. Only commit replaces the target.
    const QString failed = AWrite(file);
    if (!failed.isEmpty()) {
        file.cancelWriting();
        return failed;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

// Used both as the PDF heading and as the PDF's title metadata.
const QString Title = QStringLiteral("طلبات الشهادات المدرسية - أمانة المدير");

// The page, in points: A4 across with a margin of a centimetre.
constexpr qreal Margin = 28;
// The text's inset from a cell's left and right borders. It is also added above and below the text
// to make the row height.
constexpr qreal CellPadding = 3;

class TPdfPage {
public:
    TPdfPage(const TListPrintout& AList, QPdfWriter& AWriter)
        : FList(AList), FWriter(AWriter), FPainter(&AWriter) {
        // Only the layout direction is set here. Line and Row still place their text by absolute
        // right alignment.
        FPainter.setLayoutDirection(Qt::RightToLeft);
        FRight = FWriter.width() - Margin;
        FBottom = FWriter.height() - Margin;
        FText.setPointSizeF(8.5);
        FBold = FText;
        FBold.setBold(true);
        FRowHeight = QFontMetricsF(FText, &FWriter).height() + 2 * CellPadding;
        // Each column gets a share of the width between the margins in proportion to its model
        // width. For example, widths 2, 1 and 1 give the first column half of that width.
        int total = 0;
        for (int c = 0; c < TRequestListModel::ColumnCount; ++c)
            total += TRequestListModel::Width(c);
        for (int c = 0; c < TRequestListModel::ColumnCount; ++c)
            FWidths[std::size_t(c)] = (FRight - Margin) * TRequestListModel::Width(c) / total;
    }

    bool Paint() {
        // The page count is worked out before painting so that every footer can print the total.
        // For example, perFirst 20, perPage 30 and 75 rows give 1 + (55 + 29) / 30 = 3 pages. Any
        // count up to perFirst, zero included, gives 1.
        const int perFirst = RowsFitting(HeadingBottom());
        const int perPage = RowsFitting(Margin);
        const int rows = int(FList.Rows.size());
        const int pages = rows <= perFirst ? 1 : 1 + (rows - perFirst + perPage - 1) / perPage;
        qreal y = Heading();
        int page = 1;
        y = HeaderRow(y);
        for (const TListPrintout::TRow& row : FList.Rows) {
            // A new page starts when the next row would run into the footer band, which is the
            // last row height above FBottom. RowsFitting counts rows with the same rule.
            if (y + FRowHeight > FBottom - FRowHeight) {
                Footer(page++, pages);
                // A failed page break stops painting, and WritePdf then reports the drawing
                // failure.
                if (!FWriter.newPage()) return false;
                y = HeaderRow(Margin);
            }
            y = Row(row, y, false);
        }
        Footer(page, pages);
        // Ending the painter finishes the document, and its result becomes Paint's result.
        return FPainter.end();
    }

private:
    // Three bold line heights plus a 30-point gap. Heading returns this fixed value rather than
    // its running y, so the first page's rows start where RowsFitting assumed.
    qreal HeadingBottom() const {
        return Margin + 3 * QFontMetricsF(FBold, &FWriter).height() + 30;
    }
    int RowsFitting(qreal ATop) const {
        // The space between the top and the footer band, less one header row, divided by the row
        // height. The floor of 1 keeps a page from holding no rows and keeps the page division in
        // Paint from dividing by zero.
        return std::max(1, int((FBottom - FRowHeight - ATop - FRowHeight) / FRowHeight));
    }

    void Line(const QString& AText, const QFont& AFont, qreal AY, qreal AHeight) {
        FPainter.setFont(AFont);
        // With AlignAbsolute, AlignRight means the page's right edge whatever the painter's layout
        // direction.
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        FPainter.drawText(QRectF(Margin, AY, FRight - Margin, AHeight), AText, option);
    }

    qreal Heading() {
        QFont title = FBold;
        title.setPointSizeF(15);
        const qreal titleHeight = QFontMetricsF(title, &FWriter).height();
        Line(Title, title, Margin, titleHeight);
        qreal y = Margin + titleHeight + 6;
        QString made = QStringLiteral("أُعدّت في %1 | القائمة: %2")
                           .arg(Isolated(FList.Made.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                                FList.Filter);
        // The search term is shown only when there is one.
        if (!FList.Search.isEmpty()) made += QStringLiteral(" | البحث: «%1»").arg(FList.Search);
        const qreal line = QFontMetricsF(FBold, &FWriter).height();
        Line(made, FText, y, line);
        y += line + 2;
        Line(QStringLiteral("في الانتظار: %1 | منجزة: %2 | الإجمالي: %3 | في هذه القائمة: %4")
                 .arg(FList.Pending)
                 .arg(FList.Completed)
                 .arg(FList.Total)
                 .arg(FList.Rows.size()),
             FBold, y, line);
        return HeadingBottom();
    }

    qreal HeaderRow(qreal AY) {
        // The header row is an ordinary row filled with the model's column titles. It is drawn
        // bold on a shaded fill.
        TListPrintout::TRow headers;
        for (int c = 0; c < TRequestListModel::ColumnCount; ++c)
            headers[std::size_t(c)] = TRequestListModel::Header(c);
        return Row(headers, AY, true);
    }

    // The first column stands at the right-hand edge, as in the window.
    qreal Row(const TListPrintout::TRow& ACells, qreal AY, bool AHeader) {
        FPainter.setFont(AHeader ? FBold : FText);
        // Metrics are taken from the font just set, so eliding matches what is drawn.
        const QFontMetricsF metrics(FPainter.font(), &FWriter);
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        // No wrapping: a long cell is cut with an ellipsis instead, so every row keeps FRowHeight.
        option.setWrapMode(QTextOption::NoWrap);
        qreal right = FRight;
        for (std::size_t c = 0; c < ACells.size(); ++c) {
            const QRectF cell(right - FWidths[c], AY, FWidths[c], FRowHeight);
            if (AHeader) FPainter.fillRect(cell, QColor(0xE4, 0xE8, 0xEE));
            // The border is drawn in grey, then the pen goes back to black for the text.
            FPainter.setPen(QColor(0xB0, 0xB0, 0xB0));
            FPainter.drawRect(cell);
            FPainter.setPen(Qt::black);
            const QRectF inner = cell.adjusted(CellPadding, 0, -CellPadding, 0);
            FPainter.drawText(inner, metrics.elidedText(ACells[c], Qt::ElideRight, inner.width()),
                              option);
            // Moves leftward, so the last column ends at the left margin.
            right -= FWidths[c];
        }
        return AY + FRowHeight;
    }

    void Footer(int APage, int APages) {
        // Drawn in the band one row height above FBottom, which the page-break test keeps free.
        Line(QStringLiteral("صفحة %1 من %2").arg(APage).arg(APages), FText, FBottom - FRowHeight,
             FRowHeight);
    }

    const TListPrintout& FList;
    QPdfWriter& FWriter;
    QPainter FPainter;
    QFont FText, FBold;
    qreal FRight = 0, FBottom = 0, FRowHeight = 0;
    std::array<qreal, TRequestListModel::ColumnCount> FWidths{};
};

}  // namespace

std::vector<TListPrintout::TRow> TListPrintout::RowsOf(const TRequestListModel& AModel) {
    // Copies each cell's display text in the model's current row order.
    std::vector<TRow> rows(std::size_t(AModel.rowCount()));
    for (int r = 0; r < AModel.rowCount(); ++r)
        for (int c = 0; c < TRequestListModel::ColumnCount; ++c)
            rows[std::size_t(r)][std::size_t(c)] = AModel.index(r, c).data().toString();
    return rows;
}

QString TListPrintout::WriteSpreadsheet(const QString& APath) const {
    return Save(APath, [this](QIODevice& AFile) {
        QXmlStreamWriter xml(&AFile);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        // This instruction lets the file open as an Excel sheet despite being plain XML.
        xml.writeProcessingInstruction(QStringLiteral("mso-application"),
                                       QStringLiteral("progid=\"Excel.Sheet\""));
        const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
        xml.writeNamespace(ss, QStringLiteral("ss"));
        // The same URI is bound both to the ss prefix and as the default namespace.
        xml.writeDefaultNamespace(ss);
        xml.writeStartElement(ss, QStringLiteral("Workbook"));
        xml.writeStartElement(ss, QStringLiteral("Styles"));
        xml.writeStartElement(ss, QStringLiteral("Style"));
        xml.writeAttribute(ss, QStringLiteral("ID"), QStringLiteral("header"));
        xml.writeEmptyElement(ss, QStringLiteral("Font"));
        xml.writeAttribute(ss, QStringLiteral("Bold"), QStringLiteral("1"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeStartElement(ss, QStringLiteral("Worksheet"));
        xml.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("طلبات الشهادات"));
        xml.writeStartElement(ss, QStringLiteral("Table"));
        const auto cell = [&](const QString& AText, bool ANumber, bool AHeader) {
            xml.writeStartElement(ss, QStringLiteral("Cell"));
            if (AHeader)
                xml.writeAttribute(ss, QStringLiteral("StyleID"), QStringLiteral("header"));
            xml.writeStartElement(ss, QStringLiteral("Data"));
            xml.writeAttribute(ss, QStringLiteral("Type"),
                               ANumber ? QStringLiteral("Number") : QStringLiteral("String"));
            xml.writeCharacters(AText);
            xml.writeEndElement();
            xml.writeEndElement();
        };
        xml.writeStartElement(ss, QStringLiteral("Row"));
        for (int c = 0; c < TRequestListModel::ColumnCount; ++c)
            cell(TRequestListModel::Header(c), false, true);
        xml.writeEndElement();
        for (const TRow& row : Rows) {
            xml.writeStartElement(ss, QStringLiteral("Row"));
            for (std::size_t c = 0; c < row.size(); ++c) {
                bool number = false;
                // The id cell is typed Number only when its text parses as an integer. Otherwise,
                // an empty id for example, it stays a String.
                if (c == TRequestListModel::ColId) row[c].toLongLong(&number);
                cell(row[c], number, false);
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();  // Table
        // A DisplayRightToLeft element in the excel namespace sets the sheet to read right to
        // left.
        xml.writeStartElement(QStringLiteral("urn:schemas-microsoft-com:office:excel"),
                              QStringLiteral("WorksheetOptions"));
        xml.writeEmptyElement(QStringLiteral("urn:schemas-microsoft-com:office:excel"),
                              QStringLiteral("DisplayRightToLeft"));
        xml.writeEndElement();
        xml.writeEndDocument();
        // The device's error text is returned when the XML stream hit an error.
        return xml.hasError() ? AFile.errorString() : QString();
    });
}

QString TListPrintout::WritePdf(const QString& APath) const {
    // Painted into memory first: the writer gives no reason when it fails.
    QByteArray pdf;
    {
        // This block ends before saving, so the writer and buffer are finished with before pdf is
        // read.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(Title);
        writer.setCreator(QStringLiteral("Kestaro"));
        // At 72 dots per inch one device unit is one point, matching Margin and CellPadding.
        writer.setResolution(72);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        if (!TPdfPage(*this, writer).Paint()) return QStringLiteral("تعذر رسم صفحات الملف.");
    }
    return Save(APath, [&pdf](QIODevice& AFile) {
        // A short write counts as a failure.
        return AFile.write(pdf) == pdf.size() ? QString() : AFile.errorString();
    });
}
