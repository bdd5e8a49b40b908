#pragma once

// Every header of the explorer's engine includes this one first. A target that does not
// link qst_explorer_engine (the explorer's window libraries, above all) fails to compile
// here rather than reaching the engine through some rules header: the engine library
// gives the define to what links it, and to nothing else.

#ifndef QST_EXPLORER_ENGINE_LINKED
#error "explorer/engine is reached only by targets that link qst_explorer_engine"
#endif
