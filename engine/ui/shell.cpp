#include "ui/shell.hpp"

#include <exception>
#include <stdexcept>

#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

StartState start;

namespace {

std::string amountLine(const std::string& typed) {
  if (trimJs(typed).empty()) return "Digite um valor como 1.234,56 ou (500,00).";
  const Money v = parseMoney(typed);
  return v ? "Lido como " + fmtMoney(v) : "Não é um valor.";
}

void renderStart() {
  std::string m;
  m += "<main class=\"boot\"><header><h1>Corvela</h1><span class=\"ver\">";
  m += VERSION;
  m += "</span></header>"
       "<p>Mapa de vínculos. O motor está carregado e responde pela página.</p>"
       "<p class=\"row\"><button type=\"button\" id=\"btnBridge\" data-act=\"bridge\">Testar ponte</button>"
       "<output id=\"bridgeOut\">";
  m += start.clicks == 0 ? std::string("Nenhum clique ainda.")
                         : "Cliques: " + std::to_string(start.clicks);
  m += "</output></p>"
       "<p class=\"row\"><label for=\"amountIn\">Valor</label>"
       "<input id=\"amountIn\" data-b=\"amount\" autocomplete=\"off\" value=\"";
  m += esc(start.amount);
  m += "\"><output id=\"amountOut\">";
  m += esc(amountLine(start.amount));
  m += "</output></p>"
       "<p class=\"row\"><button type=\"button\" id=\"btnFault\" data-act=\"fault\">Simular falha</button>"
       "<output id=\"faultOut\" role=\"status\">";
  m += esc(start.notice);
  m += "</output></p><p class=\"today\">Hoje: ";
  m += today();
  m += "</p></main>";
  host().setHtml("app", m);
}

bool onEvent(const Event& ev) {
  if (ev.type == "click" && ev.act == "bridge") {
    ++start.clicks;
    host().setHtml("bridgeOut", "Cliques: " + std::to_string(start.clicks));
    return true;
  }
  if (ev.type == "click" && ev.act == "fault") {
    // Proves the safety net: the page must survive an engine failure.
    throw std::runtime_error("falha simulada");
  }
  if (ev.type == "input" && ev.b == "amount") {
    start.amount = ev.value;
    host().setHtml("amountOut", esc(amountLine(start.amount)));
    return false;
  }
  return false;
}

// Reports the failure and redraws from the state, so the page stays usable.
void onFault(const std::string& what) {
  start.notice = "Erro inesperado: " + what;
  renderStart();
}

void fault(const char* what) {
  try {
    host().logError(std::string("Corvela: erro inesperado: ") + what);
    onFault(what);
  } catch (...) {
    // Reporting failed too; nothing more can be done without risking the page.
  }
}

}  // namespace

void init() {
  runGuarded(renderStart);
}

void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    fault(e.what());
  } catch (...) {
    fault("falha desconhecida");
  }
}

bool dispatch(const Event& ev) {
  bool cancel = false;
  runGuarded([&] { cancel = onEvent(ev); });
  return cancel;
}

}  // namespace cv
