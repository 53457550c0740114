/*
 * Configures the port, then brings the engine's line state back to a fresh start. ResetLine purges
 * and empties the receive buffers but keeps the phase; RestartLine also sets the idle phase and
 * zero silence.
 */
#include "engine/line_control.h"

#include "engine/engine_state.h"
#include "serial/port_setup.h"
#include "serial/serial_port.h"

namespace qz {

void OpenLine(WindowModel* eventList, TSerial& port, const DriverConfig& config, EngineState& engine, Log& log) {
  ConfigurePort(eventList, port, config, log);
  RestartLine(port, engine);
}

void ResetLine(SerialLine& line, EngineState& engine) {
  PurgeLine(line);
  engine.AnswerBuffer.clear();
  engine.PrefixBuffer.clear();
  // With the count at zero, queued writes again go first for up to eight exchanges before a read
  // or poll is forced.
  engine.WritesInARow = 0;
}

void RestartLine(SerialLine& line, EngineState& engine) {
  engine.LineSilence = 0.0;
  engine.ThreadPhase = Phase::Idle;
  ResetLine(line, engine);
}

}  // namespace qz
