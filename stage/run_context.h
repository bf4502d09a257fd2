// What every stage receives: the table store (with its output channels and
// failure reports), the console, how the run was started and the account
// of what it did.
#ifndef BIBCOUPLE_STAGE_RUN_CONTEXT_H_
#define BIBCOUPLE_STAGE_RUN_CONTEXT_H_

#include "stage/console.h"
#include "stage/run_settings.h"
#include "tablestore/table_ref.h"
#include "tablestore/table_store.h"

namespace bib {

struct RunContext {
  TableStore& db;
  Console& console;
  RunSettings settings = {};
  RunAccount account = {};

  OutputChannels& out() { return db.out(); }
  RoutineTrace& trace() { return db.failures().trace(); }
};

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_RUN_CONTEXT_H_
