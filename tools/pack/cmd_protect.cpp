#include "cipher/cipher.h"
#include "command_line.h"
#include "commands.h"
#include "protected_keys.h"
#include "secret_input.h"

namespace mirelo {

namespace {

// TEXT (taken verbatim, so it may begin with "--" too), "-" for standard
// input, or "--file FILE". The last two keep the text off the command line.
QByteArray textArgument(const QStringList &arguments, const char *command)
{
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--file"))
        return readSecretInput(arguments.at(1));
    if (arguments.size() != 1)
        throw UsageError(std::string(command) + " takes one TEXT, - or --file FILE");
    if (arguments.first() == QLatin1String("-"))
        return readSecretInput(arguments.first());
    return arguments.first().toUtf8();
}

} // namespace

int runProtect(const QStringList &arguments, bool encrypt)
{
    const QByteArray text = textArgument(arguments, encrypt ? "protect" : "unprotect");
    if (encrypt)
        checkSettingValue("the protected setting", text); // it becomes a setting's value
    try {
        printOut(cipherString(text, buildCipherKey().data(), encrypt) + '\n');
    } catch (const Exception &e) {
        // The cipher's own message, as the client would show it.
        printError(e.message());
        return 1;
    }
    return 0;
}

} // namespace mirelo
