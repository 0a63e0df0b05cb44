// Calls the helper from the extension's page (an extension's page runs no inline script): a plain GET
// and a JSON POST, which the browser preflights.
const api = 'http://127.0.0.1:HELPER_PORT/api/v1/';
async function call(name, init) {
  try {
    const reply = await fetch(api + name, init);
    return reply.status + ' ' + await reply.text();
  } catch (error) {
    return 'failed ' + error.name;
  }
}
(async () => {
  const lines = [];
  lines.push('GET jobInEdit ' + await call('jobInEdit?4711'));
  lines.push('POST ping ' + await call('ping', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'}));
  document.getElementById('answers').textContent = lines.join('\n');
})();
