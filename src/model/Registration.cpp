/*
 * Reads launch-agent property lists and browser native-messaging manifests into a Registration,
 * and works out which program each one finally runs. readRegistrationFile opens the file under a
 * parent folder opened with links refused. It checks that the file is the same regular file before
 * and after opening, reads at most maximumRegistrationFileSize bytes and hands them to parse,
 * which chooses property list or JSON by kind. Manifests have their comments stripped before Qt
 * parses them. runs() unwraps shells, env and open through whatRuns, which splits shell command
 * strings with simpleCommands.
 */
#include "Registration.h"

#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Non-string values, such as a number given as a label or argument, read as empty rather than
// converted.
QString stringOf(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A shell runs a command given after "-c", else the script named first.
bool isShell(const QString& name) {
    // Compared with the file name alone, so /bin/zsh and /usr/local/bin/bash both count.
    static const QStringList shells = {"sh", "bash", "zsh", "dash", "ksh", "csh", "tcsh", "fish"};
    return shells.contains(name);
}

// The words of a shell command, split into its simple commands at ";", "&", "|" and line breaks, with
// quotes and backslashes taken as a shell takes them. Expansions are left as written.
QList<QStringList> simpleCommands(const QString& command) {
    // Starts with one empty command, so an empty or blank string yields one empty list rather than
    // none.
    QList<QStringList> commands(1);
    QString word;
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord)
            commands.last().append(word);
        word.clear();
        inWord = false;
    };
    for (qsizetype at = 0; at < command.size(); ++at) {
        const QChar c = command.at(at);
        // A single-quoted run is taken literally up to the closing quote, or to the end when there
        // is none; it joins any word it touches, so a'b'c gives abc, and '' still makes an empty
        // word.
        if (c == QLatin1Char('\'')) {
            const qsizetype end = command.indexOf(QLatin1Char('\''), at + 1);
            const qsizetype stop = end < 0 ? command.size() : end;
            word += QStringView(command).sliced(at + 1, stop - at - 1);
            inWord = true;
            at = stop;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            // Inside double quotes a backslash keeps the character after it, whatever it is; the
            // loop stops on the closing quote, which the outer ++at then passes.
            for (++at; at < command.size() && command.at(at) != QLatin1Char('"'); ++at) {
                if (command.at(at) == QLatin1Char('\\') && at + 1 < command.size())
                    ++at;
                word += command.at(at);
            }
        } else if (c == QLatin1Char('\\') && at + 1 < command.size()) {
            word += command.at(++at);
            inWord = true;
        } else if (c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|') ||
                   c == QLatin1Char('\n')) {
            // A new command opens only when the current one has words, so "&&", "||" or ";;" leave
            // no empty commands: "cd /x && exec /y" gives [cd, /x] and [exec, /y].
            endWord();
            if (!commands.last().isEmpty())
                commands.append(QStringList());
        } else if (c.isSpace()) {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    return commands;
}

// What runs of program given arguments; depth bounds a shell that starts a shell that starts one …
QString whatRuns(const QString& program, const QStringList& arguments, int depth) {
    const QString name = QFileInfo(program).fileName();
    // Past four nested levels the current program is taken as it is, so a chain of shells starting
    // shells ends.
    if (depth > 4)
        return program;
    if (isShell(name)) {
        bool command = false;
        for (qsizetype at = 0; at < arguments.size(); ++at) {
            const QString& argument = arguments.at(at);
            // Any short option holding a c (-c, -lc, -ec) marks the next operand as a command
            // string; long options do not, and "-" or "--" is itself taken as that operand.
            if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-") &&
                argument != QLatin1String("--")) {
                command = command ||
                          (!argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('c')));
                continue;
            }
            if (!command)
                return argument; // a script
            // The first simple command that starts a program by its path; assignments and the
            // words that only run the next one come first.
            static const QStringList runners = {"exec", "nohup", "command", "env"};
            // E.g. sh -c "FOO=1 exec /opt/Tool.app/Contents/MacOS/tool --x" skips FOO=1 and exec,
            // then follows /opt/Tool.app/Contents/MacOS/tool with [--x] one level deeper.
            for (const QStringList& words : simpleCommands(argument)) {
                qsizetype first = 0;
                while (first < words.size() &&
                       (words.at(first).contains(QLatin1Char('=')) || runners.contains(words.at(first))))
                    ++first;
                if (first < words.size() && words.at(first).startsWith(QLatin1Char('/')))
                    return whatRuns(words.at(first), words.mid(first + 1), depth + 1);
            }
            // A command string whose programs are all bare names, found on PATH rather than by
            // path, leaves the shell itself as the answer.
            return program;
        }
        return program;
    }
    if (name == QLatin1String("env")) {
        for (qsizetype at = 0; at < arguments.size(); ++at) {
            const QString& argument = arguments.at(at);
            // The first word that is neither an option nor a NAME=value assignment is the program
            // env runs; the words after it are its arguments.
            if (!argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('=')))
                return whatRuns(argument, arguments.mid(at + 1), depth + 1);
        }
        return program;
    }
    if (name == QLatin1String("open")) {
        // The application it opens: the one "-a" names, else the first path given.
        static const QStringList withValue = {"-b", "-s", "-u", "--env", "--stdin", "--stdout", "--stderr"};
        QString operand;
        for (qsizetype at = 0; at < arguments.size(); ++at) {
            const QString& argument = arguments.at(at);
            // Everything after --args goes to the opened application, not to open.
            if (argument == QLatin1String("--args"))
                break;
            // The application is returned as written, which may be a name rather than a path.
            if (argument == QLatin1String("-a") && at + 1 < arguments.size())
                return arguments.at(at + 1);
            // These options take the next argument as their value, so it is skipped: open -b
            // com.example.Tool /Applications/Tool.app yields /Applications/Tool.app.
            if (withValue.contains(argument))
                ++at;
            else if (operand.isEmpty() && !argument.startsWith(QLatin1Char('-')))
                operand = argument;
        }
        return operand.isEmpty() ? program : operand;
    }
    return program;
}

// Bytes that fail to parse in the chosen format give none.
std::optional<Registration> parse(QByteArrayView bytes, RegistrationKind kind) {
    if (kind == RegistrationKind::manifest)
        return Registration::ofManifest(bytes);
    const auto value = PropertyList::read(bytes.toByteArray());
    return value ? Registration::ofLaunchAgent(*value) : std::nullopt;
}

} // namespace

std::optional<Registration> Registration::ofLaunchAgent(const QVariant& dictionary) {
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = dictionary.toMap();
    Registration registration;
    registration.label = stringOf(map.value(QStringLiteral("Label")));
    registration.program = stringOf(map.value(QStringLiteral("Program")));
    // Non-string entries stay as empty strings, so the positions of the other arguments are kept.
    const QVariantList arguments = map.value(QStringLiteral("ProgramArguments")).toList();
    for (const QVariant& argument : arguments)
        registration.arguments.append(stringOf(argument));
    // The first of the arguments is the program's own name; without a "Program" it is the program.
    if (!registration.arguments.isEmpty()) {
        // Removed even when Program is set: with Program /a/tool and ProgramArguments [tool, --x],
        // the arguments are [--x].
        const QString first = registration.arguments.takeFirst();
        if (registration.program.isEmpty())
            registration.program = first;
    }
    return registration;
}

std::optional<Registration> Registration::ofManifest(QByteArrayView json) {
    // QJsonDocument does not accept comments, so they are stripped first; an unclosed block
    // comment gives none.
    const std::optional<QByteArray> plain = withoutJsonComments(json);
    if (!plain)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*plain, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-string "path" or "name" becomes an empty string, and a manifest carries no
    // arguments.
    return Registration{
        object.value(QLatin1String("path")).toString(), {}, object.value(QLatin1String("name")).toString()};
}

QString Registration::runs() const {
    // A blank program names nothing, so no unwrapping is tried and the answer is empty.
    if (program.trimmed().isEmpty())
        return {};
    return whatRuns(program, arguments, 0);
}

std::optional<QByteArray> withoutJsonComments(QByteArrayView json) {
    QByteArray plain;
    plain.reserve(json.size());
    qsizetype at = 0;
    while (at < json.size()) {
        const char c = json.at(at);
        if (c == '"') {
            // A string, its escapes included, as it is.
            const qsizetype start = at++;
            while (at < json.size() && json.at(at) != '"')
                at += json.at(at) == '\\' ? 2 : 1;
            at = std::min(at + 1, json.size());
            plain.append(json.sliced(start, at - start));
        } else if (c == '/' && at + 1 < json.size() && json.at(at + 1) == '/') {
            while (at < json.size() && json.at(at) != '\n')
                ++at;
            // The newline itself is copied on the next pass; the comment becomes one space so that
            // the tokens on either side do not join.
            plain.append(' ');
        } else if (c == '/' && at + 1 < json.size() && json.at(at + 1) == '*') {
            const qsizetype end = QByteArrayView(json).sliced(at + 2).indexOf("*/");
            if (end < 0)
                return std::nullopt;
            at += 2 + end + 2;
            plain.append(' ');
        } else {
            plain.append(c);
            ++at;
        }
    }
    return plain;
}

std::optional<RegistrationFile> readRegistrationFile(const QString& path, RegistrationKind kind) {
    const SafePath::OpenedParent parent =
        SafePath::openParent(SafePath::cleaned(path), SafePath::Links::refuse);
    if (parent.error)
        return std::nullopt;
    // Looked at before it is opened, so that no device is ever opened, and again once open: what is
    // read, and what the caller is told of, is the file of the descriptor.
    struct stat before;
    if (::fstatat(parent.folder.get(), parent.name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(before.st_mode))
        return std::nullopt;
    // O_NONBLOCK keeps a FIFO put there between the two checks from blocking the open, and
    // O_NOFOLLOW refuses a link put there.
    FileDescriptor file(::openat(parent.folder.get(), parent.name.constData(),
                                 O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    struct stat st;
    // A device or inode other than the one seen before opening means the name was replaced in
    // between.
    if (!file.isValid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_dev != before.st_dev || st.st_ino != before.st_ino)
        return std::nullopt;
    // The identity is returned even when the bytes cannot be read or parsed; registration then
    // stays none.
    RegistrationFile read{std::nullopt, st.st_dev, st.st_ino};
    RegularFile regular(file.release());
    if (const std::optional<QByteArray> bytes = regular.readAll(maximumRegistrationFileSize))
        read.registration = parse(*bytes, kind);
    return read;
}
