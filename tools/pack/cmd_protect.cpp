#include "cipher.h"
#include "command_line.h"
#include "commands.h"

int RunProtect(const QStringList &arguments, bool encrypt)
{
    // Taken verbatim, so a value may begin with "--" too.
    if (arguments.size() != 1)
        throw UsageError(encrypt ? "protect takes one TEXT" : "unprotect takes one TEXT");
    const QByteArray text = arguments.first().toUtf8();
    try {
        PrintOut(CipherString(text, BuildCipherKey().data(), encrypt) + '\n');
    } catch (const Exception &e) {
        // The cipher's own message, as the client would show it.
        PrintError(e.message());
        return 1;
    }
    return 0;
}
