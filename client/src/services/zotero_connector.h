#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

// Zotero's connector on the user's own machine, through which the running Zotero takes
// items into the collection selected in it. The address is Zotero's own; only tests
// point it elsewhere.
class ZoteroConnector
{
public:
    struct Outcome
    {
        enum class Kind {
            Imported, // Zotero took the items
            NotRunning, // nothing answers at Zotero's address
            Refused, // Zotero answered the import with an error status
        };
        Kind kind = Kind::NotRunning;
        // Zotero's HTTP status, for a refusal.
        int status = 0;
    };

    // Asks Zotero whether it runs, then hands it the RIS text to import; each of the two
    // requests may take `timeout`. Needs nothing of its caller once started, so the
    // caller may go while it waits.
    static QCoro::Task<Outcome> importRis(QString ris,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Makes every import from now on talk to `address`; for tests only, which stand in
    // for Zotero with a stub of their own.
    static void setAddressForTests(const QUrl &address);
};
