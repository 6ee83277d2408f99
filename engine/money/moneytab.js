// The money page's pan and zoom, fit, SVG download and print. A fixed text:
// the page's policy allows it by its hash, so nothing is ever written into
// it; it reads the diagram's size from the diagram itself.
(function () {
  var vp = document.getElementById('vp');
  var g = document.getElementById('g');
  var W = +g.getAttribute('width'), H = +g.getAttribute('height');
  var k = 1, x = 0, y = 0, drag = null;
  function apply() { g.style.transform = 'translate(' + x + 'px,' + y + 'px) scale(' + k + ')'; }
  function fit() {
    var vw = vp.clientWidth, vh = vp.clientHeight;
    k = Math.min(vw / W, vh / H, 1.4);
    if (k < 0.3) {
      k = Math.min(vw / W, 0.6);
      y = 10;
    } else {
      y = (vh - H * k) / 2;
    }
    x = (vw - W * k) / 2;
    apply();
  }
  vp.addEventListener('wheel', function (e) {
    e.preventDefault();
    var r = vp.getBoundingClientRect(), px = e.clientX - r.left, py = e.clientY - r.top;
    var nk = Math.min(5, Math.max(0.05, k * Math.exp(-0.0015 * e.deltaY)));
    x = px - (px - x) * nk / k;
    y = py - (py - y) * nk / k;
    k = nk;
    apply();
  }, { passive: false });
  vp.addEventListener('pointerdown', function (e) {
    drag = { x: e.clientX - x, y: e.clientY - y };
    try { vp.setPointerCapture(e.pointerId); } catch (err) { /* moves outside are not seen */ }
    vp.classList.add('grabbing');
  });
  vp.addEventListener('pointermove', function (e) {
    if (!drag) return;
    x = e.clientX - drag.x;
    y = e.clientY - drag.y;
    apply();
  });
  function release() { drag = null; vp.classList.remove('grabbing'); }
  vp.addEventListener('pointerup', release);
  vp.addEventListener('pointercancel', release);
  document.getElementById('bFit').addEventListener('click', fit);
  // The file is the diagram as drawn, without the view's pan and zoom.
  document.getElementById('bSvg').addEventListener('click', function () {
    var copy = g.cloneNode(true);
    copy.removeAttribute('style');
    var text = '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy);
    var url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = 'caminho_do_dinheiro.svg';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 1500);
  });
  document.getElementById('bPrint').addEventListener('click', function () { window.print(); });
  window.addEventListener('resize', fit);
  fit();
})();
