// The loop every run goes through: from point to point, each segment of
// steps naming the point where the run goes on, every failure handed to
// the program's handler, which reports it and names that point instead.
//
// A failure inside a handler (or before the first stage is in force) is
// not caught by any stage: the program reports it, closes what it left
// open without reporting anything more, and ends with status 255.
#pragma once

#include <new>
#include <string_view>

#include "common/error_number.h"
#include "common/failure.h"
#include "runner/run_screens.h"

// A failure that no stage catches, thrown out of a handler.
struct UncaughtFailure {
  Failure failure;
};

// What a program's run is made of. Point is the program's enumeration of
// its points; the run starts at start and is over at exit.
template <typename Point>
struct PointRun {
  std::string_view banner;  // the start-up screen's two lines, before any stage
  std::string_view notice;
  Point start;
  Point exit;
  Point (*segment)(Point point);             // runs the segment starting at point; the next point
  Point (*handle)(const Failure& failure);   // reports a failure under the stage in force; the next point
  void (*reportUncaught)(const Failure& failure);
  void (*abandonOpenFiles)();                // closes without reporting; never fails
};

// Hands a failure to the program's handler. A failure, or a lack of memory,
// while it handles one is not caught: it is thrown as UncaughtFailure.
template <typename Point>
Point handOverFailure(Point (*handle)(const Failure&), const Failure& failure) {
  try {
    return handle(failure);
  } catch (const Failure& during) {
    throw UncaughtFailure{during};
  } catch (const std::bad_alloc&) {
    throw UncaughtFailure{Failure(ErrorNumber::kOutOfMemory, "out of memory while handling a failure")};
  }
}

// One whole run: the banner, then point after point until the exit. True
// when the run got to its exit; false after a failure that no stage caught,
// reported and its files abandoned.
template <typename Point>
bool runPoints(const PointRun<Point>& run) {
  try {
    showBanner(run.banner, run.notice);
    Point point = run.start;
    while (point != run.exit) {
      try {
        point = run.segment(point);
      } catch (const Failure& failure) {
        point = handOverFailure(run.handle, failure);
      } catch (const std::bad_alloc&) {
        point = handOverFailure(run.handle, Failure(ErrorNumber::kOutOfMemory, "out of memory"));
      }
    }
    return true;
  } catch (const Failure& failure) {
    run.reportUncaught(failure);
  } catch (const UncaughtFailure& uncaught) {
    run.reportUncaught(uncaught.failure);
  }
  run.abandonOpenFiles();
  return false;
}
