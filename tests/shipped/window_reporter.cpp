// A generic Qt plugin for the tests of the shipped program. Qt loads it into
// the program when QT_QPA_GENERIC_PLUGINS names it; the program itself knows
// nothing of it. Every top-level window the program shows is written, one JSON
// object a line, to the file named by MIRELO_TEST_REPORT; a message box is
// then answered with its default button, as the user would close it.

#include <QAbstractButton>
#include <QPushButton>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mirelo {

namespace {

class ShownWindowReporter : public QObject
{
public:
    explicit ShownWindowReporter(const QString &reportFile) : m_reportFile(reportFile) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                report(widget);
        }
        return false;
    }

private:
    void report(QWidget *window)
    {
        QJsonObject line{{QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className())},
                         {QStringLiteral("title"), window->windowTitle()}};
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box) {
            line.insert(QStringLiteral("text"), box->text());
            line.insert(QStringLiteral("icon"), int(box->icon()));
        }
        QFile file(m_reportFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        if (box) {
            // Once the box runs its own event loop.
            QTimer::singleShot(0, box, [guard = QPointer<QMessageBox>(box)] {
                if (!guard)
                    return;
                QAbstractButton *button = guard->defaultButton();
                if (!button && !guard->buttons().isEmpty())
                    button = guard->buttons().first();
                if (button)
                    button->click();
            });
        }
    }

    QString m_reportFile;
};

} // namespace

class WindowReporterPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_reporter.json")
public:
    QObject *create(const QString &name, const QString &) override
    {
        if (name != QLatin1String("mirelo-window-reporter"))
            return nullptr;
        auto *reporter = new ShownWindowReporter(qEnvironmentVariable("MIRELO_TEST_REPORT"));
        QCoreApplication::instance()->installEventFilter(reporter);
        return reporter;
    }
};

} // namespace mirelo

#include "window_reporter.moc"
