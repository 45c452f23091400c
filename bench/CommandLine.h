#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// What a benchmark does with its arguments first, before it reads or writes anything.

// --help (or -h) prints the usage on standard output and ends the program with status 0.
inline void answerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--"))
            return;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
    }
}

// Ends the program with status 2, naming the option and printing the usage on standard error.
[[noreturn]] inline void refuseOption(const char* program, const QString& option, const char* usage) {
    std::fprintf(stderr, "%s: unknown option %s\n%s", program, qPrintable(option), usage);
    std::exit(2);
}

// answerHelp, then refuses an option that is neither one of flags nor one of valued, whose next argument
// is its value; "--" ends the options. Only names are checked here: each program reads the values.
inline void answerHelpOrRefuseUnknownOptions(int argc, char** argv, const char* usage,
                                             const QStringList& flags, const QStringList& valued = {}) {
    answerHelp(argc, argv, usage);
    const QString program = QString::fromLocal8Bit(argv[0]).section(QLatin1Char('/'), -1);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--"))
            return;
        if (valued.contains(argument)) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1 && !flags.contains(argument))
            refuseOption(qPrintable(program), argument, usage);
    }
}
