// iploc: the command-line front end of the lookup workflows.
#include "app/cli/commands.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kFooter =
    "环境变量：\n"
    "  IPLOC_SERVICE_HOST  位置服务的 主机[:端口]（请求发往 https://主机/json?ip=地址）；\n"
    "                      不设时为构建时的默认值，没有服务在那里监听时自动启动 iploc-service\n"
    "  IPLOC_JOBS          同时进行的查询数，1到64（默认8；--jobs 优先）\n"
    "  IPLOC_HOME          程序目录，存放数据库 数据暂存库.edb 和导出的工作簿（默认为程序所在\n"
    "                      目录，但该目录不可写或名为 bin 时为 $XDG_DATA_HOME/iploc）\n"
    "退出状态：0 成功，1 失败（位置服务没有应答、数据库不可用等），2 输入有误（命令行、地址、\n"
    "工作簿），130 被中断。";

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"iploc：通过 HTTPS 位置服务查询 IPv4 和 IPv6 地址的地理位置", "iploc"};
    iploc::UseChineseHelp(cli);
    cli.set_version_flag("--version", "iploc " IPLOC_VERSION, "显示版本并退出");
    cli.footer(kFooter);
    cli.allow_extras(); // arguments nobody takes are reported by UnexpectedArguments, in Chinese

    // One line per subcommand; each is defined in its own file (commands.h).
    const std::vector<iploc::Subcommand> subcommands{
        iploc::DefineLookupCommand(cli), iploc::DefineAnnotateCommand(cli), iploc::DefineBatchCommand(cli),
        iploc::DefineExportCommand(cli), iploc::DefineSummaryCommand(cli),  iploc::DefineCountCommand(cli),
        iploc::DefineClearCommand(cli),
    };

    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return cli.exit(done); // --help or --version, on stdout
    } catch (const CLI::ParseError& error) {
        return iploc::UsageError(cli, error);
    }
    for (const iploc::Subcommand& subcommand : subcommands) {
        if (!*subcommand.app) continue;
        if (const int status = iploc::UnexpectedArguments(cli, subcommand.app)) return status;
        const int status = subcommand.run();
#ifdef IPLOC_QUICK_EXIT
        // Everything the subcommand made is gone once it returns (its store closed, its files
        // written); what is left are the process-wide states of libcurl and OpenSSL, whose
        // teardown writes nothing and costs a twentieth of a one-shot lookup (bench/cli).
        // Builds with the sanitizers end normally, so that the leak check runs.
        std::fflush(nullptr);
        std::_Exit(status);
#else
        return status;
#endif
    }
    if (const int status = iploc::UnexpectedArguments(cli, nullptr)) return status;
    return iploc::UsageError(cli, "缺少子命令");
}
