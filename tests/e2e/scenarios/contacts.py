"""The contact book in the window: 201 signs in, is told that a contact needs a name and a
number, saves two contacts in the editor, finds one by searching, makes it a favourite, which
moves it to the top, and calls it from its row; 203 answers."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402


def new_contact(app, name, number, company):
    app.press("button", "Novo contato")
    app.find("dialog", "Novo contato")
    env.wait_until(lambda: app.focused(app.find(name="Nome")), 10, "the name has the keyboard")
    app.fill("Nome", name)
    app.fill("Número / Ramal", number)
    app.fill("Empresa", company)
    app.press("button", "Salvar")
    app.absent("dialog", "Novo contato")


def main():
    app = Program(os.path.join(env.DIR, "profile"))

    env.step("201 signs in by pasting its configuration")
    steps.sign_in_by_paste(app, "201", "Recepção")

    env.step("an empty book, then two contacts saved in the editor")
    app.activate(app.find("tab", "Contatos"))
    app.find("label", "Nenhum contato")
    app.press("button", "Novo contato")
    app.find("dialog", "Novo contato")
    app.press("button", "Salvar")
    app.find("alert", "Informe")
    app.find("dialog", "Novo contato")
    app.press("button", "Cancelar")
    app.absent("dialog", "Novo contato")
    new_contact(app, "Zeca Souza", "203", "Acme")
    new_contact(app, "Ana Lima", "202", "Loja")
    app.find("list item", "Ana Lima, 202 · Loja")
    app.find("list item", "Zeca Souza, 203 · Acme")
    app.screenshot("contacts-list")

    env.step("searching finds by company")
    app.fill("Buscar", "acm")
    app.absent("list item", "Ana Lima, 202 · Loja")
    app.find("list item", "Zeca Souza, 203 · Acme")
    app.fill("Buscar", "")
    app.find("list item", "Ana Lima, 202 · Loja")

    env.step("Zeca becomes a favourite and moves to the top")
    app.press("button", "Ações de Zeca Souza")
    app.press("menu item", "Favoritar")
    app.find("list item", "Zeca Souza, 203 · Acme, favorito")
    names = [app.name(n) for n in app.all("list item") if " · " in app.name(n)]
    env.check(names and names[0].startswith("Zeca Souza"), f"the favourite is first: {names}")

    env.step("a tap on Zeca's row calls 203")
    b203 = Peer("p203", "203", "answer")
    b203.registered()
    app.press("list item", "Zeca Souza, 203 · Acme, favorito")
    b203.wait(event="call", state="confirmed", timeout=20)
    app.find("heading", "203", timeout=10)
    app.press("button", "Desligar")
    b203.wait(event="call", state="ended", timeout=15)
    app.find("list item", "Zeca Souza, 203 · Acme, favorito", timeout=15)
    app.quit()


env.run(main)
