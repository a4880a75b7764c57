#pragma once

class StubService;

// Realistic answers for a signed-in researcher with a handful of searches, scripted
// on the stub service for the screenshot tour and the screen tests.
void scriptResearcher(StubService &stub);
