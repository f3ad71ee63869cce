#include "app/gui/result_label.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace iploc {
namespace {

// QTextLayout breaks lines only at a line separator; a newline in a value counts as one.
QString WithLineSeparators(QString text) {
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// The rest of the text from `start` on one line, cut with "…" to `width`. Qt's eliding
// measures the ellipsis apart from the text before it, which can come out a pixel wider
// than asked, so the width is narrowed until the line fits.
QString ElidedRest(const QString& text, int start, const QFont& font, int width) {
    QString rest = text.mid(start);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QFontMetrics metrics(font);
    QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
    for (int narrower = width - 1; narrower > 0 && metrics.horizontalAdvance(elided) > width; --narrower)
        elided = metrics.elidedText(rest, Qt::ElideRight, narrower);
    return elided;
}

} // namespace

FittedText FitText(const QString& text, const QFont& font, const QSize& size) {
    const QString laidOut = WithLineSeparators(text);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    FittedText fitted;
    fitted.lineHeight = std::max(1, QFontMetrics(font).height());
    const int fittingLines = std::max(1, size.height() / fitted.lineHeight);
    int lastStart = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(size.width());
        if (fitted.lines.size() == fittingLines) {
            fitted.whole = false;
            break;
        }
        lastStart = line.textStart();
        fitted.lines << laidOut.mid(lastStart, line.textLength());
    }
    layout.endLayout();
    if (!fitted.whole) fitted.lines.back() = ElidedRest(laidOut, lastStart, font, size.width());
    return fitted;
}

ResultLabel::ResultLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

FittedText ResultLabel::Shown() const {
    return FitText(text(), font(), TextArea().size());
}

QRect ResultLabel::TextArea() const {
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
}

void ResultLabel::paintEvent(QPaintEvent* event) {
    // The frame as QLabel draws it; the text as fitted, instead of QLabel's own drawing.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = TextArea();
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    const FittedText shown = Shown();
    int top = area.top();
    for (const QString& line : shown.lines) {
        const QRect lineArea(area.left(), top, area.width(), shown.lineHeight);
        style()->drawItemText(&painter, lineArea, horizontal | Qt::AlignTop | Qt::TextSingleLine, palette(),
                              isEnabled(), line, foregroundRole());
        top += shown.lineHeight;
    }
}

bool ResultLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !toolTip().isEmpty()) return QLabel::event(event);
    // A text cut short is shown whole while the pointer rests on the label.
    if (Shown().whole) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    }
    return true;
}

} // namespace iploc
