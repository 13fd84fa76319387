/*
 * Reads the command line from left to right into a SandboxOptions, whose defaults stand for
 * whatever is not given. Each value is checked as it is met, and the first one that fails ends the
 * parse with a message in error. Options before it have been stored by then, so after a false
 * return the options are only partly filled and should not be used. An option given twice keeps
 * its last value, which also holds between --app-secret and --app-secret-file, as both write the
 * same field.
 */
#include "options.h"

#include "public_addresses.h"

#include "client/regular_file.h"

#include <QFile>
#include <cstdio>
#include <limits>

namespace mirelo {

namespace {

// FILE, or standard input for "-", without one final line end. A secret read
// this way never shows in the process's command line. FILE must be a regular
// file (opened without blocking: a FIFO or a terminal would hold the start,
// a device never end) and the secret one line of text.
bool readSecret(const QString &source, QString *secret, QString *error)
{
    // Bounds what is read into memory, whichever source is used.
    constexpr qint64 MaxSecretBytes = 64 * 1024;
    QByteArray text;
    if (source == QLatin1String("-")) {
        QFile file;
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the secret from %1: %2").arg(source, file.errorString());
            return false;
        }
        // One byte more than the limit is asked for, so that a secret that is too long is noticed
        // and refused instead of being cut to the limit without a word.
        text = file.read(MaxSecretBytes + 1);
        if (text.size() > MaxSecretBytes) {
            *error = QStringLiteral("the secret from %1 holds more than %2 bytes").arg(source).arg(MaxSecretBytes);
            return false;
        }
    } else {
        QString why;
        if (!readRegularFile(source, MaxSecretBytes, &text, &why)) {
            *error = QStringLiteral("cannot read the secret from %1: %2").arg(source, why);
            return false;
        }
    }
    // Has to come before the control character check, which would otherwise stumble over the line
    // end that editors leave. Only one is removed: "abc\r\n" becomes "abc", but "abc\n\n" keeps a
    // line feed.
    if (text.endsWith('\n'))
        text.chop(text.endsWith("\r\n") ? 2 : 1);
    // The message names the byte and its place, counted from 0, and never the secret itself.
    // Padding makes the value two digits: a byte of 7 at the start is shown as 0x07 at byte 0.
    if (const qsizetype at = firstControlByte(text); at >= 0) {
        *error = QStringLiteral("the secret from %1 holds a control character 0x%2 at byte %3")
                     .arg(source)
                     .arg(QString::number(uchar(text.at(at)), 16).rightJustified(2, QLatin1Char('0')).toUpper())
                     .arg(at);
        return false;
    }
    *secret = QString::fromUtf8(text);
    return true;
}

// Both bounds are included. The value is written only on success. Reading 64 bits lets the callers
// check against their own range first and narrow the number afterwards without loss.
bool readNumber(const QString &text, qint64 minimum, qint64 maximum, qint64 *value)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

} // namespace

QString sandboxUsage()
{
    // The parser does not use this text, so an option added or changed there has to be changed
    // here by hand.
    return QStringLiteral(
        "usage: mirelo-sandbox [--host ADDRESS] [--port N|0] [--app-key KEY]\n"
        "                      [--app-secret SECRET | --app-secret-file FILE|-]\n"
        "                      [--items N] [--seed N] [--delay-ms N] [--fail-picture-after N]\n"
        "                      [--html-picture-after N] [--redirect-pictures] [--log FILE]\n"
        "                      [--public-base URL] [--picture-hosts HOST,HOST,...]\n"
        "                      [--price-shift PERCENT]\n"
        "--public-base is the http://HOST:PORT written into answers, pages and redirects (a proxy\n"
        "in front of the sandbox); --picture-hosts spreads the pictures over these hosts on the\n"
        "public base's port, item ID's on host ID mod N.\n"
        "--price-shift lowers every price the gateway answers by PERCENT (0 to 99).\n"
        "--app-secret is visible to every local user while the sandbox runs; --app-secret-file\n"
        "reads the secret from FILE, or from standard input for -.\n"
        "-h, --help shows this text; -v, --version the version.\n");
}

bool parseSandboxOptions(const QStringList &arguments, SandboxOptions *options, QString *error)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        // Options without a value are handled before the next argument is taken, or they would
        // swallow it.
        if (name == QLatin1String("--redirect-pictures")) {
            options->redirectAllPictures = true;
            continue;
        }
        // False with an empty message marks a wish for help, as opposed to a mistake.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            *error = QString();
            return false;
        }
        // The name has not been compared with the valued options yet, so an unknown option in last
        // place ends here too; hence the wording of the message.
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("missing value after %1 (or unknown option)").arg(name);
            return false;
        }
        // The value is taken as it stands, even when it begins with a dash, so a secret may start
        // with one. Moving i on keeps the loop from reading the value as the next option.
        const QString value = arguments.at(++i);
        qint64 number = 0;
        // On failure the message is already set, so the branches below just return false. On
        // success number lies within the bounds, which is what makes their casts to narrower types
        // lossless.
        auto numberIn = [&](qint64 minimum, qint64 maximum) {
            if (readNumber(value, minimum, maximum, &number))
                return true;
            *error = QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                         .arg(name).arg(minimum).arg(maximum).arg(value);
            return false;
        };
        if (name == QLatin1String("--host")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("--host needs an address");
                return false;
            }
            options->host = value;
        } else if (name == QLatin1String("--port")) {
            if (!numberIn(0, 65535))
                return false;
            options->port = int(number);
        } else if (name == QLatin1String("--app-key")) {
            options->appKey = value;
        } else if (name == QLatin1String("--app-secret")) {
            options->appSecret = value;
        } else if (name == QLatin1String("--app-secret-file")) {
            if (!readSecret(value, &options->appSecret, error))
                return false;
        } else if (name == QLatin1String("--items")) {
            if (!numberIn(1, 1000000))
                return false;
            options->items = int(number);
        } else if (name == QLatin1String("--seed")) {
            // The upper bound is the largest value of the unsigned 32-bit seed, 4294967295.
            if (!numberIn(0, 0xFFFFFFFFLL))
                return false;
            options->seed = std::uint32_t(number);
        } else if (name == QLatin1String("--delay-ms")) {
            if (!numberIn(0, 600000))
                return false;
            options->delayMs = int(number);
        } else if (name == QLatin1String("--fail-picture-after")) {
            // 0 is a valid count. The default of -1, meaning never, cannot be given here; leaving
            // the option out is the way to get it.
            if (!numberIn(0, std::numeric_limits<qint32>::max()))
                return false;
            options->failPictureAfter = number;
        } else if (name == QLatin1String("--html-picture-after")) {
            if (!numberIn(0, std::numeric_limits<qint32>::max()))
                return false;
            options->htmlPictureAfter = number;
        } else if (name == QLatin1String("--price-shift")) {
            // Stops at 99 because 100 percent off would leave no price at all.
            if (!numberIn(0, 99))
                return false;
            options->priceShiftPercent = int(number);
        } else if (name == QLatin1String("--log")) {
            options->logFile = value;
        } else if (name == QLatin1String("--public-base")) {
            // An empty result means the address was refused. What is stored is the normalised
            // form, which may differ from the text given; the message quotes the original.
            options->publicBase = normalisedPublicBase(value);
            if (options->publicBase.isEmpty()) {
                *error = QStringLiteral("--public-base needs an http or https address without a path, not \"%1\"")
                             .arg(value);
                return false;
            }
        } else if (name == QLatin1String("--picture-hosts")) {
            options->pictureHosts = pictureHostList(value);
            if (options->pictureHosts.isEmpty()) {
                *error = QStringLiteral("--picture-hosts needs host names or addresses separated by commas, not \"%1\"")
                             .arg(value);
                return false;
            }
        } else {
            *error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
    }
    return true;
}

} // namespace mirelo
