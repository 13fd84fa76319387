#pragma once

// googletest printers for the Qt values the tests compare, so that a failure
// shows text instead of object bytes. Outside the project's namespace:
// googletest finds them by argument-dependent lookup in the Qt types' own
// namespace, the global one.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            *out << ", ";
        PrintTo(texts.at(i), out);
    }
    *out << '}';
}

inline void PrintTo(const QPoint &point, std::ostream *out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}

inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.width() << 'x' << rect.height() << (rect.x() < 0 ? "" : "+") << rect.x() << (rect.y() < 0 ? "" : "+")
         << rect.y();
}

inline void PrintTo(const QVariant &value, std::ostream *out)
{
    if (!value.isValid()) {
        *out << "QVariant(invalid)";
        return;
    }
    *out << "QVariant(" << value.typeName() << ", ";
    if (value.canConvert<QStringList>() && value.typeId() != QMetaType::QString)
        PrintTo(value.toStringList(), out);
    else
        PrintTo(value.toString(), out);
    *out << ')';
}
