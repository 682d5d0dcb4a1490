#include "tools/cli/json_report.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray Line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

double Rate(std::uint64_t sent, double seconds)
{
    return seconds > 0 ? static_cast<double>(sent) / seconds : 0;
}

// Milliseconds are enough, and keep the lines short.
double Rounded(double value)
{
    return static_cast<double>(static_cast<long long>(value * 1000 + 0.5)) / 1000;
}

}  // namespace

const char* const JsonSchemaHelp =
    "With --json, standard output gets one JSON object a line:\n"
    "  {\"event\":\"waiting\",\"port\":P,\"seconds\":S}\n"
    "  {\"event\":\"start\",\"file\":F,\"port\":P,\"size\":N}\n"
    "  {\"event\":\"progress\",\"sent\":N,\"size\":N,\"seconds\":T}\n"
    "  {\"event\":\"end\",\"status\":X,\"sent\":N,\"size\":N,\"seconds\":T,\n"
    "   \"rate\":R,\"error\":E}\n"
    "\"waiting\": --wait-for-port waits up to S seconds for port P; \"start\": the\n"
    "header of file F, N bytes, went out on P; \"progress\": N bytes sent after T\n"
    "seconds, at most 5 times a second; \"end\": last and once, with the exit\n"
    "status X, the bytes sent, the time T in seconds and the rate R in bytes a\n"
    "second. Its \"size\" is null when the transfer did not start, its \"error\"\n"
    "null on success and the message otherwise. Later versions may add fields,\n"
    "never take one away. Bad usage (status 2) gives no line. With --port -,\n"
    "these lines go to standard error.\n";

QByteArray JsonWaiting(const QString& port, double seconds)
{
    return Line({{"event", "waiting"}, {"port", port}, {"seconds", seconds}});
}

QByteArray JsonStart(const QString& file, const QString& port, std::uint64_t size)
{
    return Line({{"event", "start"}, {"file", file}, {"port", port}, {"size", static_cast<double>(size)}});
}

QByteArray JsonProgress(std::uint64_t sent, std::uint64_t size, double seconds)
{
    return Line({{"event", "progress"},
                 {"sent", static_cast<double>(sent)},
                 {"size", static_cast<double>(size)},
                 {"seconds", Rounded(seconds)}});
}

QByteArray JsonEnd(int status, std::uint64_t sent, std::int64_t size, double seconds, const QString& error)
{
    return Line({{"event", "end"},
                 {"status", status},
                 {"sent", static_cast<double>(sent)},
                 {"size", size < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(static_cast<double>(size))},
                 {"seconds", Rounded(seconds)},
                 {"rate", Rounded(Rate(sent, seconds))},
                 {"error", error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error)}});
}
