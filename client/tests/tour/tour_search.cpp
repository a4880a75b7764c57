#include "tour_search.h"

#include "stub_service.h"
#include "tour_driver.h"

#include <cstdio>

void scriptSearches(StubService &)
{
}

int runSearchTour(TourDriver &tour, const QString &prefix)
{
    tour.clickText(QStringLiteral("Searches"));
    tour.settle(800);
    tour.shoot(prefix + QStringLiteral("06-searches"));
    return 0;
}
