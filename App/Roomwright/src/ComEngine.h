// The engine control created by its ProgID through the COM layer, inside a site window of
// the window layer, as the editor's views host it.
#pragma once

#include <memory>
#include <string>

#include "EngineBackend.h"

// Creates the control registered under `progId`; null when it cannot be created.
std::unique_ptr<EngineBackend> CreateComEngine(const std::wstring &progId);

// Makes every engine view of the editor create its control through CreateComEngine with the
// engine's ProgID.
void InstallComEngineFactory();
