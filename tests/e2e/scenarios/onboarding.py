"""Self-provisioning from the sign-in screen: empty fields are refused under the fields, each
refusal of the central server shows its message and keeps the form, and an accepted request adds
the account, which registers on the rig."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import central, env  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402


def main():
    app = Program(os.path.join(env.DIR, "profile"))
    app.press("button", "Tenho os dados — configurar manualmente")
    app.press("button", "Configurar meu PBX")
    app.find("heading", "Conecte seu PBX")

    env.step("empty fields are refused under each field")
    app.press("button", "Conectar")
    env.wait_until(lambda: len(app.all("alert", "Obrigatório")) == 5, 10,
                   "'Obrigatório' under the five empty fields")
    app.screenshot("onboarding-required")

    env.step("the form is filled from the keyboard")
    app.fill("Seu nome ou empresa", "loja centro")
    app.fill("Endereço do PBX", "pbx.loja.test")
    app.fill("Usuário SIP", "201")
    app.fill("Porta", "abc")
    # shown while typed (a hidden password field reaches screen readers without its label)
    app.press("button", "Mostrar senha")
    app.fill("Senha SIP", "segredo ")
    app.press("button", "Ocultar senha")
    app.fill("Código de cadastro", "errado")

    env.step("each refusal shows its message and keeps the form")
    refusals = (
        ({"status": 401, "json": {"error": "e2e"}}, "Cadastro indisponível nesta versão do app."),
        ({"status": 403, "json": {"error": "e2e"}}, "Este PBX não está autorizado para cadastro."),
        ({"status": 500, "json": {"error": "e2e"}}, "Falha no cadastro (500)."),
        ({"close": True}, "Sem conexão com o servidor."),
        ({"status": 201, "body": "<html>"}, "Resposta inválida da central."),
        ({"status": 201, "json": {"provisioning_text": "não é configuração"}},
         "Não parece um QR de configuração (JSON inválido)."),
    )
    for reply, message in refusals:
        central.command({"cmd": "script", "path": "/self-provision", **reply})
        app.key("Return")
        app.wait_text(message)
        app.find("button", "Conectar")
        app.absent("alert", "Obrigatório")
    env.check(app.text_of(app.find(name="Usuário SIP")) == "201", "the form lost what was typed")

    env.step("a server that does not answer: one request only, and the window keeps working")
    central.command({"cmd": "script", "path": "/self-provision", "hang": True})
    sent = len(central.requests("/self-provision"))
    app.press("button", "Conectar")
    env.wait_until(lambda: len(central.requests("/self-provision")) == sent + 1, 10,
                   "the request at the server")
    app.press("button", "Mostrar senha")
    app.find("button", "Ocultar senha")
    app.press("button", "Conectar")
    app.press("button", "Ocultar senha")
    env.check(len(central.requests("/self-provision")) == sent + 1,
              "'Conectar' sent a second request while the first runs")
    central.command({"cmd": "release"})
    app.wait_text("Resposta inválida da central.")

    env.step("the accepted request adds the account, which registers")
    text = json.dumps({"user": "201", "password": "secret201", "domain": env.DOMAIN,
                       "wss": env.WSS, "name": "Loja Centro"})
    central.command({"cmd": "script", "path": "/self-provision", "status": 201,
                     "json": {"provisioning_text": text}})
    app.press("button", "Conectar")
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)
    sent = central.requests("/self-provision")[-1]
    body = json.loads(sent["body"])
    env.check(body.get("client_name") == "loja centro" and body.get("sip_port") == 5060
              and body.get("sip_pass") == "segredo " and body.get("sip_host") == "pbx.loja.test",
              f"request body {body}")
    app.quit()


env.run(main)
