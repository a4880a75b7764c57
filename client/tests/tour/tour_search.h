#pragma once

#include <QByteArray>
#include <QString>

class StubService;
class TourDriver;

// The search screens' part of the tour: scripts their data on the stub, then visits
// them from the home shell and back; failed steps are counted by the driver.
void scriptSearches(StubService &stub);
void runSearchTour(TourDriver &tour, const QString &prefix);

// One page (50 papers) of a search's results out of `total`, as the service sends it.
QByteArray tourResultsPage(qint64 searchId, int page, int total);
