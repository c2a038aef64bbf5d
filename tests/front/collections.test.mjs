// The collections tree on the real page markup: adding items with the parent rule, the context
// menu by item kind and its clamped place, selection, the folder icon, and request items that
// open or focus their tab through the real tab bar (over a fake disk).
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, click } from './dom.mjs';
import { attach_fake_disk } from './fake_disk.mjs';
import { app } from '../../src/app.js';
import { init_menus } from '../../src/widgets.js';
import { run_tab_action } from '../../src/tabs.js';

const $ = (id) => document.getElementById(id);
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let tree; // a fresh instance of the module per test: its state starts empty, as at every start
let loads = 0;

// The wiring init gives the tree: the three adding entries and the page-wide click rule.
async function wire_page() {
  loadPage();
  tree = await import(`../../src/collections.js?fresh=${loads++}`);
  for (const id of ['add_collection', 'context_add_folder', 'context_add_request']) {
    $(id).addEventListener('click', tree.add_item);
  }
  $('treeview1').addEventListener('scroll', tree.checkOverflow);
  init_menus();
  attach_fake_disk(app);
}

beforeEach(wire_page);

function right_click(element, { x = 100, y = 100 } = {}) {
  return element.dispatchEvent(new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y }));
}

const create_collection = () => click($('add_collection'));
const add_folder_in = (item) => { right_click(item); click($('context_add_folder')); };
const add_request_in = (item) => { right_click(item); click($('context_add_request')); };
const root_items = () => [...$('treeview1').children];
const label = (item) => item.querySelector(':scope > .item-text');
const icon = (item) => item.querySelector(':scope > .folder-icon');
const last_child = (item) => item.lastElementChild;
const visible_entries = () => [...$('treeitem_context').querySelectorAll('.dropdown-item')]
  .filter((entry) => entry.style.display !== 'none').map((entry) => entry.id);
const context_list_shown = () => $('treeitem_context').querySelector('.dropdown-content').style.display === 'block';
const tab_ids = () => [...$('request_bar_scroll_area').querySelectorAll('.request_tabbutton')].map((b) => b.id);
const tabs_settled = () => run_tab_action(async () => {});

describe('adding items', () => {
  test('Create empty collection at start adds open root folders, one below the other', () => {
    create_collection();
    create_collection();
    const [first, second, ...rest] = root_items();
    assert.equal(rest.length, 0);
    for (const folder of [first, second]) {
      assert.deepEqual([...folder.classList], ['folder', 'treeitem']);
      assert.equal(folder.getAttribute('opened'), 'true');
      assert.equal(folder.hasAttribute('selected'), false);
      assert.deepEqual([...folder.children].map((c) => `${c.className}:${c.textContent}`),
        ['folder-icon:', 'item-text:New Folder']);
    }
  });

  test('Add request on a folder appends a GET "New Request" item with a fresh request id', () => {
    create_collection();
    const folder = root_items()[0];
    add_folder_in(folder);
    add_request_in(folder);
    add_request_in(folder);
    const [, , sub, one, two] = folder.children;
    assert.ok(sub.classList.contains('folder'));
    for (const item of [one, two]) {
      assert.deepEqual([...item.classList], ['request', 'treeitem']);
      assert.match(item.id, UUID);
      assert.deepEqual([...item.children].map((c) => `${c.className}:${c.textContent}`),
        ['request-type GET:GET', 'item-text:New Request']);
      assert.equal(item.children.length, 2);
    }
    assert.notEqual(one.id, two.id);
  });

  // Where an item lands after a right click on `clicked(tree)`: always the folder around it.
  const parent_cases = [
    { name: 'Create collection after a right click on a folder lands inside it',
      clicked: ({ outer }) => outer, entry: 'add_collection', parent: ({ outer }) => outer },
    { name: 'Create collection after a right click on a request item lands in its folder',
      clicked: ({ request }) => request, entry: 'add_collection', parent: ({ inner }) => inner },
    { name: 'a right click on a request item\'s label counts as its item',
      clicked: ({ request }) => label(request), entry: 'add_collection', parent: ({ inner }) => inner },
    { name: 'Add folder after a right click on a nested folder\'s icon lands in that folder',
      clicked: ({ inner }) => icon(inner), entry: 'context_add_folder', parent: ({ inner }) => inner },
  ];
  for (const c of parent_cases) {
    test(c.name, () => {
      create_collection();
      const outer = root_items()[0];
      add_folder_in(outer);
      const inner = last_child(outer);
      add_request_in(inner);
      const items = { outer, inner, request: last_child(inner) };
      right_click(c.clicked(items));
      click($(c.entry));
      const added = last_child(c.parent(items));
      assert.ok(added.classList.contains(c.entry === 'context_add_request' ? 'request' : 'folder'));
      assert.equal(root_items().length, 1, 'nothing was added at the root');
    });
  }

  test('an item added to a closed folder stays hidden there; the tree still scrolls to its end', () => {
    create_collection();
    const folder = root_items()[0];
    click(icon(folder));
    const root = $('treeview1');
    Object.defineProperty(root, 'scrollHeight', { configurable: true, get: () => 480 });
    add_request_in(folder);
    assert.equal(folder.getAttribute('opened'), 'false');
    assert.equal(getComputedStyle(last_child(folder)).display, 'none');
    assert.equal(root.scrollTop, 480);
  });

  test('called directly, add_item takes the kind and the parent and returns the item', () => {
    const folder = tree.add_item('folder');
    const request = tree.add_item('request', folder);
    assert.equal(folder.parentElement, $('treeview1'));
    assert.equal(request.parentElement, folder);
  });
});

describe('context menu', () => {
  // Which entries a right click offers, by what was right-clicked.
  const kind_cases = [
    ['a folder', ({ folder }) => folder, ['context_add_request', 'context_add_folder', 'context_clone', 'context_export', 'context_delete']],
    ['a folder\'s label', ({ folder }) => label(folder), ['context_add_request', 'context_add_folder', 'context_clone', 'context_export', 'context_delete']],
    ['a request item', ({ request }) => request, ['context_clone', 'context_export', 'context_delete']],
    ['a request item\'s badge', ({ request }) => request.querySelector('.request-type'), ['context_clone', 'context_export', 'context_delete']],
  ];
  for (const [name, target, entries] of kind_cases) {
    test(`a right click on ${name} offers ${entries.length} entries`, () => {
      create_collection();
      const folder = root_items()[0];
      add_request_in(folder);
      const items = { folder, request: last_child(folder) };
      // Request first, then the case: the menu is set up anew for every item.
      right_click(items.request);
      const not_cancelled = right_click(target(items));
      assert.equal(not_cancelled, false, 'the web view shows no menu of its own');
      assert.deepEqual(visible_entries(), entries);
      assert.equal($('treeitem_context').style.display, 'inline-block');
      assert.ok(context_list_shown());
    });
  }

  test('on nested items only the innermost handles the right click', () => {
    create_collection();
    const folder = root_items()[0];
    add_request_in(folder);
    let reached_body = false;
    document.body.addEventListener('contextmenu', () => { reached_body = true; });
    right_click(last_child(folder));
    assert.equal(reached_body, false);
    assert.deepEqual(visible_entries(), ['context_clone', 'context_export', 'context_delete']);
  });

  // Pointer at x, y over a tree of 300 × 400 px client area, with a list of 120 × 150 px.
  const place_cases = [
    { name: 'room below and to the right', x: 50, y: 60, top: 36, left: 45 },
    { name: 'near the bottom: moved up', x: 50, y: 390, top: 400 - 150 - 24, left: 45 },
    { name: 'near the right edge: moved left', x: 290, y: 60, top: 36, left: 300 - 120 - 5 },
    { name: 'bottom right corner: both', x: 299, y: 399, top: 226, left: 175 },
    { name: 'no lower bound', x: 2, y: 3, top: -21, left: -3 },
  ];
  for (const c of place_cases) {
    test(`placement: ${c.name}`, () => {
      create_collection();
      const root = $('treeview1');
      const list = $('treeitem_context').querySelector('.dropdown-content');
      Object.defineProperty(root, 'clientWidth', { configurable: true, get: () => 300 });
      Object.defineProperty(root, 'clientHeight', { configurable: true, get: () => 400 });
      // Measured only while shown, as a laid-out list is.
      Object.defineProperty(list, 'offsetWidth', { configurable: true, get: () => (list.style.display === 'block' ? 120 : 0) });
      Object.defineProperty(list, 'offsetHeight', { configurable: true, get: () => (list.style.display === 'block' ? 150 : 0) });
      right_click(root_items()[0], { x: c.x, y: c.y });
      assert.equal($('treeitem_context').style.top, `${c.top}px`);
      assert.equal($('treeitem_context').style.left, `${c.left}px`);
    });
  }

  // What a click does to an open context menu.
  const close_cases = [
    ['choosing Clone only closes it', () => click($('context_clone')), false, 1],
    ['choosing Delete only closes it', () => click($('context_delete')), false, 1],
    ['a click on a folder\'s label closes it', () => click(label(root_items()[0])), false, 1],
    ['a click on a folder\'s icon leaves it open', () => click(icon(root_items()[0])), true, 1],
    ['choosing Add folder adds and closes', () => click($('context_add_folder')), false, 2],
  ];
  for (const [name, act, stays_open, tree_items] of close_cases) {
    test(name, () => {
      create_collection();
      right_click(root_items()[0]);
      act();
      assert.equal(context_list_shown(), stays_open);
      assert.equal($('treeview1').querySelectorAll('.treeitem').length, tree_items);
    });
  }
});

describe('selection and folders', () => {
  test('selection marks exactly one item; a later item carries no mark until the next selection', () => {
    create_collection();
    create_collection();
    const [a, b] = root_items();
    add_folder_in(a);
    const nested = last_child(a);
    const marks = () => [...$('treeview1').querySelectorAll('.treeitem')].map((i) => i.getAttribute('selected'));
    click(label(b));
    assert.deepEqual(marks(), ['false', 'false', 'true']);
    click(label(nested));
    assert.deepEqual(marks(), ['false', 'true', 'false']);
    assert.equal(tree.currently_selected_tree_node, nested);
    add_folder_in(b);
    assert.deepEqual(marks(), ['false', 'true', 'false', null]);
    click(label(a));
    assert.deepEqual(marks(), ['true', 'false', 'false', 'false']);
  });

  test('the icon closes and reopens a folder, nested folders keep their state; the label toggles nothing', () => {
    create_collection();
    const outer = root_items()[0];
    add_folder_in(outer);
    const inner = last_child(outer);
    add_folder_in(inner);
    click(icon(inner));
    const opened = () => [outer, inner].map((f) => f.getAttribute('opened'));
    assert.deepEqual(opened(), ['true', 'false']);
    click(icon(outer));
    assert.deepEqual(opened(), ['false', 'false']);
    assert.equal(getComputedStyle(inner).display, 'none');
    click(icon(outer));
    assert.deepEqual(opened(), ['true', 'false']);
    assert.equal(getComputedStyle(last_child(inner)).display, 'none');
    click(label(outer));
    assert.deepEqual(opened(), ['true', 'false']);
    assert.equal(outer.hasAttribute('selected'), true, 'the label selected it');
    click(icon(outer));
    assert.equal(outer.getAttribute('selected'), 'true', 'the icon leaves the selection');
  });

  test('a folder without its attribute counts as closed when toggled', () => {
    const folder = tree.add_item('folder');
    folder.removeAttribute('opened');
    tree.toggle_children_display(folder);
    assert.equal(folder.getAttribute('opened'), 'true');
  });

  const overflow_cases = [[350, 300, 'auto'], [300, 300, 'hidden'], [120, 300, 'hidden']];
  for (const [content, client, overflow] of overflow_cases) {
    test(`checkOverflow: content ${content} px in ${client} px gives "${overflow}"`, () => {
      const root = $('treeview1');
      Object.defineProperty(root, 'scrollWidth', { configurable: true, get: () => content });
      Object.defineProperty(root, 'clientWidth', { configurable: true, get: () => client });
      root.dispatchEvent(new window.Event('scroll'));
      assert.equal(root.style.overflowX, overflow);
    });
  }
});

describe('request items and their tabs', () => {
  test('choosing a request item opens a tab under its id, then focuses it without a second tab', async () => {
    create_collection();
    const folder = root_items()[0];
    add_request_in(folder);
    add_request_in(folder);
    const [first, second] = [...folder.querySelectorAll('.request')];
    let reached_body = 0;
    document.body.addEventListener('click', () => { reached_body += 1; });

    click(label(first));
    await tabs_settled();
    assert.deepEqual(tab_ids(), [first.id]);
    assert.equal(app.current_tab, first.id);
    assert.equal(reached_body, 0, 'the label click stops at the item');

    click(label(second));
    await tabs_settled();
    assert.deepEqual(tab_ids(), [first.id, second.id]);

    click(label(first));
    await tabs_settled();
    await tabs_settled(); // the tab click queues its switch
    assert.deepEqual(tab_ids(), [first.id, second.id]);
    assert.equal(app.current_tab, first.id);
  });

  test('a tab closed and chosen again in the tree opens again under the same id, with what it stored', async () => {
    const item = tree.add_item('request', tree.add_item('folder'));
    click(label(item));
    await tabs_settled();
    $('url_input').value = 'http://127.0.0.1:9/kept';
    click($('request_bar_scroll_area').querySelector('.request_tabbutton .close_button'));
    await tabs_settled();
    assert.deepEqual(tab_ids(), []);
    $('url_input').value = '';
    click(label(item));
    await tabs_settled();
    assert.deepEqual(tab_ids(), [item.id]);
    assert.equal($('url_input').value, 'http://127.0.0.1:9/kept', 'its stored record, not an empty one');
    assert.equal(item.hasAttribute('modified'), false, 'the mark is on the tab button only');
  });
});
