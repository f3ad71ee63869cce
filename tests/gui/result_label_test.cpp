// The result label 标签_显示: a long result wraps, anywhere inside a word too long for a
// line, and one too long for the label's two lines is cut with "…" and shown whole in
// the tooltip.
#include "app/gui/result_label.h"
#include "tests/gui/gui_fixture.h"

#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

namespace iploc::test {
namespace {

// Five values joined without spaces, as a lookup in Latin letters shows them: one word
// longer than a line.
QString LatinResult() {
    return U("UnitedStatesCaliforniaSantaClaraCountyMountainViewGoogleLLCGoogleFiber");
}

// True when some pixel of `band` differs from the label's background.
bool Drawn(const QImage& image, const QRect& band, const QColor& background) {
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

} // namespace

class ResultLabelTest : public QObject {
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void longWordIsDrawnOnTwoLines();
    void tooltipShowsTheWholeText_data();
    void tooltipShowsTheWholeText();
};

void ResultLabelTest::fit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("a usual result") << U("中国广东省深圳市南山区电信") << true;
    QTest::newRow("two lines of Chinese")
        << U("美国加利福尼亚州圣克拉拉县山景城谷歌公司谷歌光纤网络服务") << true;
    QTest::newRow("one word longer than a line") << LatinResult() << true;
    QTest::newRow("a line break in a value") << U("中国\n电信") << true;
    QTest::newRow("more than two lines") << U("很长的归属地结果").repeated(12) << false;
    QTest::newRow("a word longer than two lines") << LatinResult().repeated(3) << false;
}

// In the form's label (its font and size): every line fits its width, the lines fit its
// height, and they are the text in order, cut with "…" only when it does not fit.
void ResultLabelTest::fit() {
    QFETCH(QString, text);
    QFETCH(bool, whole);
    GuiHome home;
    TestWindow test(home.SettingsFor());
    auto* label = Control<ResultLabel>(*test.window, "标签_显示");
    label->setText(text);
    const FittedText shown = label->Shown();

    QCOMPARE(shown.whole, whole);
    QVERIFY(!shown.lines.isEmpty());
    QVERIFY(shown.lines.size() * shown.lineHeight <= label->height() || shown.lines.size() == 1);
    const QFontMetrics metrics(label->font());
    for (const QString& line : shown.lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
    QString joined = shown.lines.join(QString());
    joined.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (whole) {
        QCOMPARE(joined, text);
    } else {
        QVERIFY(joined.endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(joined.chopped(1)));
    }
}

// A result word longer than a line goes on in the label's second line instead of being cut
// at its right edge.
void ResultLabelTest::longWordIsDrawnOnTwoLines() {
    GuiHome home;
    TestWindow test(home.SettingsFor());
    auto* label = Control<ResultLabel>(*test.window, "标签_显示");
    label->setText(LatinResult());
    const int lineHeight = label->Shown().lineHeight;
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    QVERIFY(Drawn(image, QRect(0, 0, label->width(), lineHeight), background));
    QVERIFY(Drawn(image, QRect(0, lineHeight, label->width(), lineHeight), background));
}

void ResultLabelTest::tooltipShowsTheWholeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tooltip");
    QTest::newRow("a text that fits: no tooltip") << U("中国广东省深圳市南山区电信") << false;
    QTest::newRow("a text cut short: the whole text") << U("很长的归属地结果").repeated(12) << true;
}

void ResultLabelTest::tooltipShowsTheWholeText() {
    QFETCH(QString, text);
    QFETCH(bool, tooltip);
    GuiHome home;
    TestWindow test(home.SettingsFor());
    auto* label = Control<ResultLabel>(*test.window, "标签_显示");
    label->setText(text);
    const QPoint inside = label->rect().center();
    QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
    QCoreApplication::sendEvent(label, &hover);
    if (tooltip) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), text);
    } else {
        QVERIFY(!QToolTip::isVisible());
    }
    QToolTip::hideText();
}

} // namespace iploc::test

QTEST_MAIN(iploc::test::ResultLabelTest)
#include "result_label_test.moc"
