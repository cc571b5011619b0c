(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('cells').textContent);
  var aside = document.getElementById('details');
  var selected = null;
  function el(tag, text) { var e = document.createElement(tag); if (text !== undefined) e.textContent = text; return e; }
  function row(dl, term, value) { dl.appendChild(el('dt', term)); dl.appendChild(el('dd', value)); }
  function show(button) {
    if (selected) selected.classList.remove('selected');
    selected = button;
    button.classList.add('selected');
    document.body.classList.add('chosen');
    var c = data[button.dataset.pos];
    aside.textContent = '';
    aside.appendChild(el('h2', c.pos));
    var dl = el('dl');
    row(dl, 'kind', c.kind);
    if (c.mn) row(dl, c.kind === 'prefix' ? 'prefix' : 'mnemonic', c.mn);
    if (c.kind === 'instruction' || c.kind === 'prefix') row(dl, 'CPU', c.cpu);
    if (c.kind === 'instruction') row(dl, 'LOCK', c.lock ? 'allowed' : 'no');
    aside.appendChild(dl);
    if (c.ops && c.ops.length) {
      aside.appendChild(el('h3', 'Operands'));
      var ol = el('ul');
      c.ops.forEach(function (o) { ol.appendChild(el('li', o)); });
      aside.appendChild(ol);
    }
    if (c.alt && c.alt.length) {
      aside.appendChild(el('h3', 'Alternates'));
      var al = el('ul');
      c.alt.forEach(function (a) { al.appendChild(el('li', a)); });
      aside.appendChild(al);
    }
    if (c.forms && c.forms.length) {
      aside.appendChild(el('h3', 'Assembler forms'));
      var fl = el('ul');
      c.forms.forEach(function (f) { fl.appendChild(el('li', f[0] + '  \u2192  ' + f[1])); });
      aside.appendChild(fl);
    }
    if (c.to) {
      var p = el('p'), a = el('a', 'Open the map ' + c.to);
      a.href = '#map-' + c.to.replace(/ /g, '-');
      p.appendChild(a);
      aside.appendChild(p);
    }
  }
  document.addEventListener('click', function (e) {
    var b = e.target.closest('button.cell');
    if (b) show(b);
  });
  document.addEventListener('focusin', function (e) {
    if (e.target.matches && e.target.matches('button.cell')) show(e.target);
  });
  // Arrow keys move between the cells of one map.
  document.addEventListener('keydown', function (e) {
    var b = e.target.closest && e.target.closest('button.cell');
    if (!b) return;
    var td = b.parentElement, tr = td.parentElement, col = Array.prototype.indexOf.call(tr.children, td), next = null;
    if (e.key === 'ArrowLeft') next = td.previousElementSibling;
    else if (e.key === 'ArrowRight') next = td.nextElementSibling;
    else if (e.key === 'ArrowUp' && tr.previousElementSibling) next = tr.previousElementSibling.children[col];
    else if (e.key === 'ArrowDown' && tr.nextElementSibling) next = tr.nextElementSibling.children[col];
    if (next && next.querySelector('button.cell')) { next.querySelector('button.cell').focus(); e.preventDefault(); }
  });
  document.querySelectorAll('#filter input').forEach(function (box) {
    box.addEventListener('change', function () {
      document.body.classList.toggle('hide-lv' + box.dataset.level, !box.checked);
    });
  });
})();
