// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Built only under ThreadSanitizer, where its test expects a report: a job
// on the store writer's thread writes what this thread reads without any
// lock. Should the suppressions ever hide such a race, the test fails.

#include "storewriter_p.h"

#include "testenvironment.h"

#include <QtCore/QCoreApplication>

namespace {
int unguarded = 0;
}

int main(int argc, char *argv[])
{
    AmbrixTest::isolateUserDirectories();
    QCoreApplication app(argc, argv);
    Ambrix::StoreWriter::instance()->enqueue([] { ++unguarded; });
    // The turn ends: the job goes over to the writer thread.
    QCoreApplication::processEvents();
    const int seen = unguarded;
    Ambrix::StoreWriter::instance()->drain();
    return seen + unguarded == 0 ? 1 : 0;
}
