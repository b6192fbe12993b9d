// The table of installed products and the runs that change it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "msiexec/msiexec.h"
#include "zelq/guid.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace msiexec {
namespace {

// Creates the folder on demand, so the first run on a fresh machine needs no preparation. An error
// is not reported here; it shows when the files inside are opened.
std::filesystem::path MsiDir() {
  auto dir = zelq::MachineRoot() / "msi";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Runs of every process change the table one at a time.
class TableLock {
 public:
  TableLock() : fd_(open((zelq::RunDir() / "msi.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // Waits until no one else holds the lock. Each TableLock opens the file anew, and flock treats
    // those opens as rivals even within one process, so code that holds one must not call anything
    // that takes another, such as InstalledProducts.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~TableLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) close(fd_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  int fd_;
};

// One product per line: code, name, version, package, separated by tabs.
std::vector<Product> ReadProducts() {
  std::vector<Product> out;
  std::ifstream in(MsiDir() / "products");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Product p;
    // A line with too few fields is skipped. An empty name or version still counts as a field
    // because its tab is there: "{code}\t\t\tC:\Work\installer.msi" is read as a product with
    // neither.
    if (std::getline(fields, p.code, '\t') && std::getline(fields, p.name, '\t') &&
        std::getline(fields, p.version, '\t') && std::getline(fields, p.package))
      out.push_back(p);
  }
  return out;
}

// Writes a second file and renames it over the table, so a reader finds either the old table or
// the new one. The caller must hold the lock, because the temporary name is the same for every
// process.
void WriteProducts(const std::vector<Product>& products) {
  std::ostringstream out;
  for (const Product& p : products) out << p.code << '\t' << p.name << '\t' << p.version << '\t' << p.package << '\n';
  auto tmp = MsiDir() / "products.tmp";
  std::ofstream(tmp, std::ios::trunc) << out.str();
  std::filesystem::rename(tmp, MsiDir() / "products");
}

bool IsProductCode(const std::string& text) {
  GUID ignored;
  return zelq::ParseGuid(text, &ignored);
}

// Text without tabs and line breaks, for the tables.
std::string OneLine(std::string s) {
  // One of these characters inside a value would split a table row or a journal line in two.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

// Reads a package: 0 with the product, or the exit code of the failure.
int ReadPackage(const std::string& path, Product* product) {
  zelq::ResolvedPath resolved;
  uint32_t error = 0;
  std::error_code ec;
  if (!zelq::ResolveWindowsPath(path, &resolved, &error) || !std::filesystem::is_regular_file(resolved.host, ec))
    return kPackageOpenFailed;
  std::ifstream in(resolved.host);
  std::string line;
  while (std::getline(in, line)) {
    // Packages may have Windows line endings; the '\r' left by getline would otherwise become part
    // of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The line is split at its first '=', so a value may contain more of them. Keys must match
    // exactly, case included, and the last line with a key wins.
    std::string key = line.substr(0, eq), value = OneLine(line.substr(eq + 1));
    if (key == "ProductCode") product->code = value;
    if (key == "ProductName") product->name = value;
    if (key == "ProductVersion") product->version = value;
  }
  if (!IsProductCode(product->code)) return kPackageInvalid;
  // Stores the resolved path, so the entry does not depend on the current folder of the run that
  // made it.
  product->package = OneLine(resolved.windows);
  return kSuccess;
}

int Install(const std::string& target) {
  // Held from reading the table to writing it back; otherwise two runs could read the same table
  // and the later write would lose the other's product.
  TableLock lock;
  std::vector<Product> products = ReadProducts();
  if (IsProductCode(target)) {
    // Naming an installed product repairs it: nothing to change here.
    for (const Product& p : products)
      if (zelq::EqualsNoCase(p.code, target)) return kSuccess;
    return kUnknownProduct;
  }
  Product product;
  // Any code but 0 is a failure and leaves the table as it was.
  if (int code = ReadPackage(target, &product)) return code;
  // Installing a code that is already listed replaces its entry, so a product appears once, with
  // the data of the latest package.
  std::erase_if(products, [&](const Product& p) { return zelq::EqualsNoCase(p.code, product.code); });
  products.push_back(product);
  WriteProducts(products);
  return kSuccess;
}

int Uninstall(const std::string& target) {
  TableLock lock;
  std::string code = target;
  // A target that is no product code is taken as a package path, and the code inside the package
  // decides what is removed.
  if (!IsProductCode(target)) {
    Product product;
    if (int failure = ReadPackage(target, &product)) return failure;
    code = product.code;
  }
  std::vector<Product> products = ReadProducts();
  size_t removed = std::erase_if(products, [&](const Product& p) { return zelq::EqualsNoCase(p.code, code); });
  if (!removed) return kUnknownProduct;
  WriteProducts(products);
  return kSuccess;
}

// The watching FIFOs of the machine settings, when set.
void Notify(const std::string& line) {
  std::string fifo = zelq::MachineSetting("msiexec.notify");
  if (fifo.empty()) return;
  // Opening a FIFO for writing waits until someone has it open for reading, so a run stands still
  // here while the setting names one without a reader.
  int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text = line + "\n";
  [[maybe_unused]] auto n = write(fd, text.data(), text.size());
  close(fd);
}

// Blocks until a writer has opened the FIFO and sent a byte or closed it. One byte is taken per
// run, so a test lets runs go one by one.
void Hold() {
  std::string fifo = zelq::MachineSetting("msiexec.hold");
  if (fifo.empty()) return;
  int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  char c;
  if (fd >= 0) {
    [[maybe_unused]] auto n = read(fd, &c, 1);
    close(fd);
  }
}

}  // namespace

std::vector<Product> InstalledProducts() {
  TableLock lock;
  return ReadProducts();
}

// The start notice comes before the table changes and the hold after it. Install and Uninstall
// have given up the lock by then, so InstalledProducts can be called while a run is held and
// already shows its effect.
int Run(const Command& command, const std::string& commandLine) {
  const char* action = command.action == Action::kInstall ? "install" : "uninstall";
  Notify(std::string("start ") + action);
  int result = command.action == Action::kInstall ? Install(command.target) : Uninstall(command.target);
  Hold();
  {
    // Keeps lines of parallel runs apart. The journal is declared after the lock and so destroyed
    // first, which writes the line out while the lock is still held.
    TableLock lock;
    std::ofstream journal(MsiDir() / "journal", std::ios::app);
    journal << action << ' ' << OneLine(command.target) << " ui=" << command.uiLevel << " result=" << result
            << " cwd=" << zelq::CurrentDirectory() << " cmdline=" << OneLine(commandLine) << '\n';
  }
  // Sent after the block above has closed the journal, so whoever reads this notice finds the
  // run's line in the file.
  Notify(std::string("end ") + action + " " + std::to_string(result));
  return result;
}

}  // namespace msiexec
