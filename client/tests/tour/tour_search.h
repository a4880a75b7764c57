#pragma once

#include <QString>

class StubService;
class TourDriver;

// The search screens' part of the tour: scripts their data on the stub, then visits
// them from the home shell and back. Answers the number of steps that failed.
void scriptSearches(StubService &stub);
int runSearchTour(TourDriver &tour, const QString &prefix);
