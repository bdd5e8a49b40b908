/* Runs a command and reports its wall time, peak resident memory and exit code, for
 * scripts/bench-peers. A child's peak memory starts from what its parent held when it
 * forked (the pages they share count for both), so the forking process is kept as small
 * as a C program without libraries can be: a fork from the measuring script itself would
 * add the interpreter's memory to every peak.
 *
 *   qst_peak_run OUTPUT COMMAND [ARGUMENT...]
 *
 * The command's standard output goes to OUTPUT ("-" keeps it); the last line printed is
 * "<seconds> <peak KiB> <exit code> <CPU seconds>", the last the command's user and system
 * time, its threads' and children's included. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: qst_peak_run OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    struct timespec start;
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        if (strcmp(argv[1], "-") != 0) {
            const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
                _exit(127);
            }
            close(out);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0) {
        perror("fork");
        return 2;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds =
        (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    fflush(stdout);
    const double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss,
           WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), cpu);
    return 0;
}
