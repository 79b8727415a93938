import { TerminalTabsService } from './terminal-tabs.service';

describe('TerminalTabsService', () => {
  it('keeps the tab list: reorder, remove with a new active tab, and the dock', () => {
    const tabs = new TerminalTabsService();
    for (const id of ['a', 'b', 'c']) tabs.openTerminalTab(id);
    tabs.reorderTerminalTabs('a', 'c');
    expect(tabs.openTerminalProjectIds()).toEqual(['b', 'c', 'a']);
    tabs.reorderTerminalTabs('b', 'b');
    tabs.reorderTerminalTabs('b', 'zz');
    expect(tabs.openTerminalProjectIds()).toEqual(['b', 'c', 'a']);
    tabs.selectTab('c');
    tabs.removeTerminalTab('c');
    expect(tabs.activeTabProjectId()).toBe('a');
    tabs.toggleTerminalDock();
    expect(tabs.terminalMinimized()).toBe(true);
    tabs.removeTerminalTab('a');
    tabs.removeTerminalTab('b');
    expect(tabs.activeTabProjectId()).toBeNull();
    expect(tabs.terminalMinimized()).toBe(false);
    tabs.toggleTerminalDock();
    expect(tabs.terminalMinimized()).toBe(false);
  });
});
