#pragma once
// Large reads build tens of megabytes of cells, and on many machines most of that time goes to
// faulting the heap in 4 KB pages. glibc can back its heap with transparent huge pages, but only
// reads that setting when a process starts, so the programs restart themselves once with it.

namespace suiheng {

// On Linux with glibc: unless this process already runs with the huge-page heap, re-executes the
// program with it (same arguments) and does not return; on any failure, or elsewhere, returns and
// the program runs as it is. Once restarted, the environment is put back as it was, so that
// processes started later do not inherit the setting. Call first thing in main.
void use_huge_page_heap(char** argv);

}  // namespace suiheng
